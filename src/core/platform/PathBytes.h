#pragma once
// File names are bytes on this system, and not every name is valid UTF-8 (collections copied from
// older systems hold Latin-1 names). A name is kept as text without losing a byte: each byte that
// does not decode becomes the lone surrogate U+DC80 + byte, which valid UTF-8 never yields, and
// turns back into that byte on the way out. Qt's own file classes cannot open such a text; the
// functions here and the system calls on EncodePathText can.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The name's text; undecodable bytes become U+DC80..U+DCFF.
QString DecodePathBytes(QByteArrayView bytes);
// The exact bytes of a name made by DecodePathBytes (for any other text: its UTF-8).
QByteArray EncodePathText(QStringView text);
// Whether the text holds bytes that did not decode.
bool HasUndecodableBytes(QStringView text);
// The text as a person sees it: each undecodable byte shown as U+FFFD.
QString DisplayPathText(QStringView text);
// Whether the path names a folder (links followed).
bool IsFolderPath(const QString& path);
// Makes the folder and every folder on its way with the names' own bytes; true when it is a
// folder afterwards.
bool MakeFolderPathBytes(const QString& path);
// Makes link (a name Qt can use) a symbolic link to the exact bytes of target, replacing what
// was there; false when it could not. Qt's file classes then reach the target through the link.
bool LinkToPathBytes(const QString& target, const QString& link);

// The local paths of a "text/uri-list" drop, taken from its bytes so that a percent-encoded name
// that is not UTF-8 keeps its bytes. Other schemes and comment lines are skipped; a host other
// than "localhost" stays in front of the path ("//host/path").
QStringList LocalPathsOfUriList(QByteArrayView list);
