#pragma once
// The settings file's in-memory copy: an INI text read as UTF-8 and written back whole, with a
// byte-order mark and CR LF line ends, after every change. Section and key names compare without
// regard to case; values are kept and compared exactly.

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

#include "core/platform/Exception.h"

class EIniStoreError : public Exception {
public:
    using Exception::Exception;
};

class TIniStore {
public:
    // Opens fileName; a missing file gives an empty store. Raises EIniStoreError when the file
    // exists but cannot be read or is not valid UTF-8.
    explicit TIniStore(QString fileName);
    // A store that starts empty whatever the file holds; writes still go to fileName.
    static TIniStore Empty(QString fileName);

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;

    // Sets the value and writes the whole store back at once; a value the file already holds is
    // not written again. Returns false when the file could not be written; the value stays in
    // memory either way and OnWriteError hears why.
    bool WriteString(const QString& section, const QString& key, const QString& value);

    // Writes the store back (atomically: a new file renamed over the old one, and only once every
    // byte of it is known to be on the disk).
    bool UpdateFile();

    std::function<void(const QString& reason)> OnWriteError;

private:
    TIniStore() = default;

    struct Entry {
        QString FKey;
        QString FValue;
    };
    // Entries keep the order of the file for writing; FIndex finds them by case-folded key, so
    // reading a file and looking names up stay linear in its size.
    struct Section {
        QString FName;
        QList<Entry> FEntries;
        QHash<QString, qsizetype> FIndex;
    };

    void parse(QStringView text);
    Section& sectionFor(const QString& name);
    const Entry* find(const QString& section, const QString& key) const;
    QByteArray serialized() const;

    QString FFileName;
    QList<Section> FSections;
    QHash<QString, qsizetype> FSectionIndex;
    // The file is behind memory since a failed write: the next write goes out even when its value
    // is the one already held.
    bool FUnsaved = false;
};
