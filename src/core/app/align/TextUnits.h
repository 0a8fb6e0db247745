#pragma once
// The units an alignment compares, and the key each is compared by.
//
// A unit is a word as written between blanks; in scripts written without blanks (see
// IsNoBlankChar) every character is a unit of its own, glued to the one before it. Punctuation,
// combining marks and closing brackets stay with the character before them and an opening bracket
// or quote with the one after it, as the recognizer's words are built (RecognizerJson.h), so a
// text and a recognition fall into units the same way.
//
// The key is what is compared: the unit in Unicode compatibility form (NFKC), case-folded, with
// everything but letters, digits and marks removed. Numbers stay as written ("7" is not "seven").
// A unit of punctuation or symbols only has an empty key and is never compared.

#include <QList>
#include <QString>
#include <QStringView>

struct TUnitSpan {
    qsizetype From = 0;
    qsizetype Length = 0;
    bool Glued = false; // follows the unit before it with no blank
};

// The units of one line of text (blanks, tabs and other spaces separate words).
QList<TUnitSpan> UnitSpansOf(QStringView text);
// How many units UnitSpansOf would give, without making them.
qsizetype UnitCountOf(QStringView text);

// The comparison key of a unit; empty for punctuation and symbols alone.
QString UnitKey(QStringView unit);
