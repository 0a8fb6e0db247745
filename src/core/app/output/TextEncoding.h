#pragma once
// Text files in and out: reading a file's lines in the encoding it was written in, and encoding an
// output's lines in the encoding the user chose, each followed by CR LF.

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <stdexcept>

// The locale's narrow encoding (the stand-in for the ANSI code page). Tests may pin another one;
// pinning System restores the locale's.
QStringConverter::Encoding NarrowEncoding();
void setNarrowEncodingForTests(QStringConverter::Encoding encoding);

class ELoadLines : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills lines with the lines of the file (CR, LF or CR LF end a line; a line end before the end
// of the file gives no extra empty line). A byte-order mark takes precedence over encoding.
// Throws ELoadLines when the file cannot be read or does not decode in that encoding.
void LoadLines(const QString& path, QStringConverter::Encoding encoding, QStringList& lines);

// UTF-8 first, the narrow encoding when that fails; throws only when the file cannot be read.
QStringList LoadOutputLines(const QString& path);

enum class TOutputEncoding { Ansi, Utf8, Utf8Bom };

// The lines in that encoding, each followed by CR LF.
QByteArray EncodeOutputLines(const QStringList& lines, TOutputEncoding encoding);
