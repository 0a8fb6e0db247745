#include "core/app/align/TextUnits.h"

#include "core/app/recognizer/RecognizerJson.h"

namespace {

char32_t codePointAt(QStringView text, qsizetype i, qsizetype* length) {
    if (i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    *length = 1;
    return text[i].unicode();
}

bool opens(char32_t c) {
    const auto category = QChar::category(c);
    return category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote;
}

// Calls unit(from, length, glued) for every unit of the text, in order.
template <typename F> void splitUnits(QStringView text, F&& unit) {
    qsizetype start = -1;     // the current unit's first character, -1 when none is open
    bool glued = false;       // the current unit follows the one before it with no blank
    char32_t previous = 0;    // the last character of the current unit
    bool afterBlank = true;   // a blank (or the line's start) came since the last unit
    const auto close = [&](qsizetype end) {
        if (start >= 0)
            unit(start, end - start, glued);
        start = -1;
    };
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 1;
        const char32_t c = codePointAt(text, i, &length);
        if (QChar::isSpace(c)) {
            close(i);
            afterBlank = true;
        } else if (start < 0) {
            start = i;
            glued = !afterBlank;
            afterBlank = false;
        } else if (!StaysWithPreviousChar(c) && !opens(previous) &&
                   (IsNoBlankChar(c) || IsNoBlankChar(previous))) {
            // A character of a script written without blanks, or the first after one, starts a
            // unit of its own.
            close(i);
            start = i;
            glued = true;
        }
        if (!QChar::isSpace(c))
            previous = c;
        i += length;
    }
    close(text.size());
}

bool keptInKey(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

QList<TUnitSpan> UnitSpansOf(QStringView text) {
    QList<TUnitSpan> spans;
    splitUnits(text, [&spans](qsizetype from, qsizetype length, bool glued) {
        spans.append({from, length, glued});
    });
    return spans;
}

qsizetype UnitCountOf(QStringView text) {
    qsizetype count = 0;
    splitUnits(text, [&count](qsizetype, qsizetype, bool) { ++count; });
    return count;
}

QString UnitKey(QStringView unit) {
    const QString folded =
        unit.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString key;
    key.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size();) {
        qsizetype length = 1;
        const char32_t c = codePointAt(folded, i, &length);
        if (keptInKey(c))
            key += QStringView(folded).mid(i, length);
        i += length;
    }
    return key;
}
