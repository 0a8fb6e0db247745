#pragma once
// A file's path as another program's argument. Arguments are text, and a name whose bytes are not
// UTF-8 (see PathBytes.h) cannot be passed as text: such a file is reached through a link with a
// plain name in a private folder, kept while the object lives.

#include <QString>

#include <memory>

class QTemporaryDir;

class TProgramPath {
public:
    explicit TProgramPath(const QString& absolutePath);
    ~TProgramPath();
    TProgramPath(const TProgramPath&) = delete;
    TProgramPath& operator=(const TProgramPath&) = delete;

    // Empty when no link could be made.
    const QString& Path() const { return FPath; }

private:
    std::unique_ptr<QTemporaryDir> FLinkFolder; // holds the link while the program runs
    QString FPath;
};
