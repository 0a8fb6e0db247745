#include "core/app/output/TextEncoding.h"

#include "core/platform/TextLines.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

#include <langinfo.h>

namespace {
std::optional<QStringConverter::Encoding> pinnedNarrow;
} // namespace

QStringConverter::Encoding NarrowEncoding() {
    if (pinnedNarrow)
        return *pinnedNarrow;
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && *codeset != '\0') {
        if (const auto known = QStringConverter::encodingForName(codeset))
            return *known;
    }
    return QStringConverter::System;
}

void setNarrowEncodingForTests(QStringConverter::Encoding encoding) {
    if (encoding == QStringConverter::System)
        pinnedNarrow.reset();
    else
        pinnedNarrow = encoding;
}

namespace {

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ELoadLines(file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ELoadLines(file.errorString().toStdString());
    return bytes;
}

// Decodes bytes; a byte-order mark wins over the given encoding. Nothing when they do not decode.
std::optional<QString> decode(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    QStringConverter::Encoding effective = encoding;
    if (const auto fromBom = QStringConverter::encodingForData(bytes))
        effective = *fromBom;
    // Stateless: the bytes are the whole file, so a sequence cut off at its end is an error,
    // not the start of more text to come.
    QStringDecoder decoder(effective, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

void LoadLines(const QString& path, QStringConverter::Encoding encoding, QStringList& lines) {
    const std::optional<QString> text = decode(readWhole(path), encoding);
    if (!text)
        throw ELoadLines("the file is not valid text in the expected encoding");
    lines = SplitTextLines(*text);
}

QStringList LoadOutputLines(const QString& path) {
    const QByteArray bytes = readWhole(path);
    if (const std::optional<QString> text = decode(bytes, QStringConverter::Utf8))
        return SplitTextLines(*text);
    // The narrow encoding decodes what UTF-8 did not; where it is UTF-8 as well, the bytes that
    // do not decode are replaced rather than losing the whole output.
    // A UTF-8 mark in front of bytes that are not UTF-8 is no text of the file.
    const QByteArrayView body =
        bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    QStringDecoder narrow(NarrowEncoding(), QStringConverter::Flag::Stateless);
    return SplitTextLines(narrow.decode(body));
}

QByteArray EncodeOutputLines(const QStringList& lines, TOutputEncoding encoding) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    if (encoding == TOutputEncoding::Ansi) {
        QStringEncoder encoder(NarrowEncoding(), QStringConverter::Flag::Default);
        return encoder.encode(text);
    }
    QByteArray bytes;
    if (encoding == TOutputEncoding::Utf8Bom)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    return bytes;
}
