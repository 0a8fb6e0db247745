/*
 * Reads a version resource block held in memory as a tree of nodes. Each node has a header of
 * three 16-bit fields (total length, value length, type), a NUL-ended UTF-16 key, and its value
 * and children at 4-byte aligned offsets. QueryValue walks from the root node through a
 * backslash-separated path, matching each name against the children's keys without regard to case;
 * the other queries decode the value it finds. Every offset is clipped to the node and its parent,
 * so a damaged block yields nullopt or shorter data instead of reading past the end.
 */
#include "core/services/versioninfo/VersionBlock.h"

#include <QStringList>

namespace {

constexpr quint32 FixedInfoSignature = 0xFEEF04BD;
constexpr qsizetype FixedInfoSize = 52;
constexpr qsizetype HeaderSize = 6;

// Little-endian: the bytes 0x34 then 0x12 give 0x1234. The caller must keep at + 1 inside the
// array.
quint16 read16(const QByteArray& b, qsizetype at) {
    return quint16(quint8(b[at])) | quint16(quint16(quint8(b[at + 1])) << 8);
}

quint32 read32(const QByteArray& b, qsizetype at) {
    return quint32(read16(b, at)) | (quint32(read16(b, at + 2)) << 16);
}

// Rounds up to a multiple of 4: 5 and 6 become 8, and 8 stays 8.
qsizetype align4(qsizetype offset) {
    return (offset + 3) & ~qsizetype(3);
}

// One node's parts, as offsets into the block; every offset lies within [start, end].
struct NodeView {
    qsizetype start = 0;
    qsizetype end = 0; // start + total length, clipped to the parent
    quint16 valueLength = 0;
    quint16 type = 0;
    QString key;
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
    qsizetype childrenStart = 0;
};

// Reads the node at start, within limit; nullopt when its header does not fit.
std::optional<NodeView> readNode(const QByteArray& b, qsizetype start, qsizetype limit) {
    if (start + HeaderSize > limit)
        return std::nullopt;
    const quint16 length = read16(b, start);
    // A length below the header size would let findChild step to the same offset again. Rejecting
    // it makes every step move forward.
    if (length < HeaderSize)
        return std::nullopt;
    NodeView node;
    node.start = start;
    node.end = qMin(limit, start + length);
    node.valueLength = read16(b, start + 2);
    node.type = read16(b, start + 4);
    qsizetype at = start + HeaderSize;
    for (;; at += 2) {
        if (at + 2 > node.end)
            return std::nullopt; // key without its NUL
        const quint16 unit = read16(b, at);
        if (unit == 0)
            break;
        node.key.append(QChar(unit));
    }
    // The value starts at the first 4-byte boundary after the key's NUL.
    node.valueStart = qMin(node.end, align4(at + 2));
    // For type 1, the value length counts 16-bit units, so it is doubled into bytes; any other
    // type counts bytes.
    const qsizetype valueBytes =
        node.type == 1 ? qsizetype(node.valueLength) * 2 : qsizetype(node.valueLength);
    node.valueEnd = qMin(node.end, node.valueStart + valueBytes);
    node.childrenStart = qMin(node.end, align4(node.valueEnd));
    return node;
}

std::optional<NodeView> findChild(const QByteArray& b, const NodeView& parent,
                                  const QString& name) {
    qsizetype at = parent.childrenStart;
    while (at < parent.end) {
        const std::optional<NodeView> child = readNode(b, at, parent.end);
        if (!child)
            return std::nullopt;
        if (child->key.compare(name, Qt::CaseInsensitive) == 0)
            return child;
        // Siblings start at the 4-byte boundary after the previous node's end. A malformed sibling
        // ends the whole search, not just that entry.
        at = align4(child->end);
    }
    return std::nullopt;
}

} // namespace

TVersionBlock::TVersionBlock(QByteArray block) : FBlock(std::move(block)) {}

std::optional<TVersionValue> TVersionBlock::QueryValue(const QString& subBlock) const {
    std::optional<NodeView> node = readNode(FBlock, 0, FBlock.size());
    if (!node)
        return std::nullopt;
    // Empty pieces are skipped, so a lone backslash names the root itself, and leading or trailing
    // separators do not matter.
    const QStringList parts = subBlock.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        node = findChild(FBlock, *node, part);
        if (!node)
            return std::nullopt;
    }
    TVersionValue value;
    value.Data = FBlock.mid(node->valueStart, node->valueEnd - node->valueStart);
    value.Type = node->type;
    value.ValueLength = node->valueLength;
    return value;
}

std::optional<QString> TVersionBlock::QueryString(const QString& subBlock) const {
    const std::optional<TVersionValue> value = QueryValue(subBlock);
    if (!value)
        return std::nullopt;
    QString text;
    // Units are read until a NUL or the end of the data. An odd trailing byte is ignored, and no
    // data gives an empty text, not nullopt.
    for (qsizetype at = 0; at + 2 <= value->Data.size(); at += 2) {
        const quint16 unit = read16(value->Data, at);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

std::optional<TFixedFileVersion> TVersionBlock::FileVersion() const {
    const std::optional<TVersionValue> value = QueryValue(QStringLiteral("\\"));
    if (!value || value->Data.size() < FixedInfoSize ||
        read32(value->Data, 0) != FixedInfoSignature)
        return std::nullopt;
    // Each 32-bit word splits into its high and low halves: ms 0x00020005 gives the first two
    // parts, 2 and 5.
    const quint32 ms = read32(value->Data, 8);
    const quint32 ls = read32(value->Data, 12);
    return TFixedFileVersion{quint16(ms >> 16), quint16(ms & 0xFFFF), quint16(ls >> 16),
                             quint16(ls & 0xFFFF)};
}

QList<TTranslationPair> TVersionBlock::Translations() const {
    QList<TTranslationPair> pairs;
    const std::optional<TVersionValue> value =
        QueryValue(QStringLiteral("\\VarFileInfo\\Translation\\"));
    if (!value)
        return pairs;
    // Each pair takes 4 bytes, language first; a shorter tail is ignored.
    for (qsizetype at = 0; at + 4 <= value->Data.size(); at += 4)
        pairs.append({read16(value->Data, at), read16(value->Data, at + 2)});
    return pairs;
}

// Each number is written as four upper-case hex digits, language first: 0x0407 and 0x04E4 give
// "040704E4".
QString StringTableKey(quint16 language, quint16 codePage) {
    return QStringLiteral("%1%2")
        .arg(language, 4, 16, QLatin1Char('0'))
        .arg(codePage, 4, 16, QLatin1Char('0'))
        .toUpper();
}
