#pragma once
// The spoken languages offered for recognition: a display name and the code in square brackets.

#include <QStringList>

const QStringList& SpokenLanguageItems();
// The text after the item's first "[" up to the first "]" after it; empty without both.
QString LanguageCodeOf(const QString& item);

// The code to pass the recognizer for the item's language: its own code for the same language
// (Norwegian Bokmål "nb" is its "no"), or empty when it does not know the language at all.
QString RecognizerLanguageCode(const QString& item);

inline constexpr int DefaultSpokenLanguageIndex = 21; // "English [en]"
