#pragma once
// Which files the job list takes: the recognizer's own audio formats, which it reads directly,
// and, when the user asks for them, the other common audio and video formats, which ffmpeg
// decodes first.

#include <QString>
#include <QStringList>

#include <string_view>

// The extensions (dot included, lower case) of the recognizer's own formats and of the other
// media, in the order a file dialog lists them.
const QStringList& RecognizerFormatExtensions();
const QStringList& OtherMediaExtensions();

// The extension of a name or path from its last ".", ASCII-lowered, or "" when the last "."
// belongs to a folder part or there is none.
QString LowerExtensionOf(const QString& name);

// True for .mp3 .wav .ogg .flac in any case: these go to the recognizer as they are.
bool IsRecognizerFormat(const QString& name);
// True for the other media extensions: these are decoded by ffmpeg before the recognizer reads
// them. A name with any other extension (or none) still goes to the recognizer as it is, which
// reads its own formats by their content whatever the name says.
bool NeedsDecoding(const QString& name);
// A file the list takes: the recognizer's formats, and with includeMedia the other media too.
bool IsTakenFile(const QString& name, bool includeMedia);
// The same test on the bytes of a name (no folder part), as a folder scan reads them. The
// extensions are ASCII letters and digits, and no other character lower-cases to one of those,
// so comparing ASCII-lowered bytes answers exactly what the lower-cased text would.
bool IsTakenFileName(std::string_view name, bool includeMedia);

// The file dialog filter of the other media, "*.m4a;*.aac;...".
QString OtherMediaPattern();
