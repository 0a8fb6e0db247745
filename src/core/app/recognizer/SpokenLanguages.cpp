/*
 * Holds the fixed list of languages offered for recognition and turns a chosen item into the code
 * the recognizer is given. An item's code is the text between its first "[" and the next "]".
 * RecognizerLanguageCode then swaps that code through a rename table for languages the recognizer
 * knows under another code. It empties the code when it is in a set the recognizer rejects, so the
 * caller can tell those languages apart from the ones it can pass on.
 */
#include "core/app/recognizer/SpokenLanguages.h"

#include <QHash>
#include <QSet>

const QStringList& SpokenLanguageItems() {
    // The items are in alphabetical order of display name. The header's DefaultSpokenLanguageIndex
    // of 21 counts on "English [en]" being the 22nd entry, so inserting or removing an item before
    // it moves the default to another language. The list is built once, on the first call, and
    // returned by reference.
    static const QStringList items{
        QStringLiteral("Afrikaans [af]"),
        QStringLiteral("Albanian [sq]"),
        QStringLiteral("Amharic [am]"),
        QStringLiteral("Arabic [ar]"),
        QStringLiteral("Armenian [hy]"),
        QStringLiteral("Assamese [as]"),
        QStringLiteral("Azerbaijani (Latin) [az]"),
        QStringLiteral("Bangla [bn]"),
        QStringLiteral("Bashkir [ba]"),
        QStringLiteral("Basque [eu]"),
        QStringLiteral("Bosnian (Latin) [bs]"),
        QStringLiteral("Bulgarian [bg]"),
        QStringLiteral("Catalan [ca]"),
        QStringLiteral("Chinese [zh]"),
        QStringLiteral("Chinese (Literary) [lzh]"),
        QStringLiteral("Croatian [hr]"),
        QStringLiteral("Czech [cs]"),
        QStringLiteral("Danish [da]"),
        QStringLiteral("Dari [prs]"),
        QStringLiteral("Divehi [dv]"),
        QStringLiteral("Dutch [nl]"),
        QStringLiteral("English [en]"),
        QStringLiteral("Estonian [et]"),
        QStringLiteral("Faroese [fo]"),
        QStringLiteral("Fijian [fj]"),
        QStringLiteral("Filipino [fil]"),
        QStringLiteral("Finnish [fi]"),
        QStringLiteral("French [fr]"),
        QStringLiteral("Galician [gl]"),
        QStringLiteral("Georgian [ka]"),
        QStringLiteral("German [de]"),
        QStringLiteral("Greek [el]"),
        QStringLiteral("Gujarati [gu]"),
        QStringLiteral("Haitian Creole [ht]"),
        QStringLiteral("Hebrew [he]"),
        QStringLiteral("Hindi [hi]"),
        QStringLiteral("Hmong Daw (Latin) [mww]"),
        QStringLiteral("Hungarian [hu]"),
        QStringLiteral("Icelandic [is]"),
        QStringLiteral("Indonesian [id]"),
        QStringLiteral("Inuinnaqtun [ikt]"),
        QStringLiteral("Inuktitut [iu]"),
        QStringLiteral("Irish [ga]"),
        QStringLiteral("Italian [it]"),
        QStringLiteral("Japanese [ja]"),
        QStringLiteral("Kannada [kn]"),
        QStringLiteral("Kazakh [kk]"),
        QStringLiteral("Khmer [km]"),
        QStringLiteral("Klingon [tlh]"),
        QStringLiteral("Korean [ko]"),
        QStringLiteral("Kyrgyz (Cyrillic) [ky]"),
        QStringLiteral("Lao [lo]"),
        QStringLiteral("Latvian [lv]"),
        QStringLiteral("Lithuanian [lt]"),
        QStringLiteral("Macedonian [mk]"),
        QStringLiteral("Malagasy [mg]"),
        QStringLiteral("Malay (Latin) [ms]"),
        QStringLiteral("Malayalam [ml]"),
        QStringLiteral("Maltese [mt]"),
        QStringLiteral("Maori [mi]"),
        QStringLiteral("Marathi [mr]"),
        QStringLiteral("Mongolian [mn]"),
        QStringLiteral("Myanmar [my]"),
        QStringLiteral("Nepali [ne]"),
        QStringLiteral("Norwegian [nb]"),
        QStringLiteral("Odia [or]"),
        QStringLiteral("Pashto [ps]"),
        QStringLiteral("Persian [fa]"),
        QStringLiteral("Polish [pl]"),
        QStringLiteral("Portuguese [pt]"),
        QStringLiteral("Punjabi [pa]"),
        QStringLiteral("Queretaro Otomi [otq]"),
        QStringLiteral("Romanian [ro]"),
        QStringLiteral("Russian [ru]"),
        QStringLiteral("Samoan (Latin) [sm]"),
        QStringLiteral("Serbian [sr]"),
        QStringLiteral("Slovak [sk]"),
        QStringLiteral("Slovenian [sl]"),
        QStringLiteral("Somali (Arabic) [so]"),
        QStringLiteral("Spanish [es]"),
        QStringLiteral("Swahili (Latin) [sw]"),
        QStringLiteral("Swedish [sv]"),
        QStringLiteral("Tahitian [ty]"),
        QStringLiteral("Tamil [ta]"),
        QStringLiteral("Tatar (Latin) [tt]"),
        QStringLiteral("Telugu [te]"),
        QStringLiteral("Thai [th]"),
        QStringLiteral("Tibetan [bo]"),
        QStringLiteral("Tigrinya [ti]"),
        QStringLiteral("Tongan [to]"),
        QStringLiteral("Turkish [tr]"),
        QStringLiteral("Turkmen (Latin) [tk]"),
        QStringLiteral("Ukrainian [uk]"),
        QStringLiteral("Upper Sorbian [hsb]"),
        QStringLiteral("Urdu [ur]"),
        QStringLiteral("Uyghur (Arabic) [ug]"),
        QStringLiteral("Uzbek (Latin) [uz]"),
        QStringLiteral("Vietnamese [vi]"),
        QStringLiteral("Welsh [cy]"),
        QStringLiteral("Yucatec Maya [yua]"),
        QStringLiteral("Zulu [zu]"),
    };
    return items;
}

QString LanguageCodeOf(const QString& item) {
    // Only the first "[" counts. For "Azerbaijani (Latin) [az]" the parenthesis is skipped, close
    // is the next "]", and mid takes the two characters "az". An item with no "[", or with no "]"
    // after it, yields an empty string.
    const qsizetype open = item.indexOf(QLatin1Char('['));
    if (open < 0)
        return {};
    const qsizetype close = item.indexOf(QLatin1Char(']'), open + 1);
    return close < 0 ? QString() : item.mid(open + 1, close - open - 1);
}

namespace {
// Languages of the list that the recognizer knows under another code.
const QHash<QString, QString>& RecognizerRenames() {
    // Keys are codes as they appear in the items, and values are what the recognizer is passed
    // instead. This table is consulted before RecognizerUnknown, so a code listed in both would be
    // renamed rather than dropped.
    static const QHash<QString, QString> renames{
        {QStringLiteral("nb"), QStringLiteral("no")},  // Norwegian Bokmål: Norwegian
        {QStringLiteral("fil"), QStringLiteral("tl")}, // Filipino: Tagalog
        {QStringLiteral("prs"), QStringLiteral("fa")}, // Dari: Persian
        {QStringLiteral("lzh"), QStringLiteral("zh")}, // Literary Chinese: Chinese
    };
    return renames;
}

// Languages of the list that the recognizer was not trained on: it rejects their codes and
// writes nothing.
const QSet<QString>& RecognizerUnknown() {
    // Every code in this set also appears in SpokenLanguageItems. The set only filters what is
    // passed to the recognizer, so these languages stay selectable in the list and then give an
    // empty code.
    static const QSet<QString> unknown{
        QStringLiteral("dv"),  QStringLiteral("fj"),  QStringLiteral("ga"), QStringLiteral("hsb"),
        QStringLiteral("ikt"), QStringLiteral("iu"),  QStringLiteral("ky"), QStringLiteral("mww"),
        QStringLiteral("or"),  QStringLiteral("otq"), QStringLiteral("sm"), QStringLiteral("ti"),
        QStringLiteral("tlh"), QStringLiteral("to"),  QStringLiteral("ty"), QStringLiteral("ug"),
        QStringLiteral("yua"), QStringLiteral("zu"),
    };
    return unknown;
}
} // namespace

QString RecognizerLanguageCode(const QString& item) {
    const QString code = LanguageCodeOf(item);
    // Example: "Norwegian [nb]" gives "nb", which is among the renames, so "no" is returned. "Zulu
    // [zu]" gives "zu", which is in the unknown set, so the result is empty. "English [en]" passes
    // through unchanged as "en".
    if (const auto renamed = RecognizerRenames().constFind(code);
        renamed != RecognizerRenames().constEnd())
        return *renamed;
    // An item without a bracketed code gives an empty code. That code is in neither table and so
    // comes back empty as well. An empty result can therefore mean an unknown language or an item
    // without a code.
    return RecognizerUnknown().contains(code) ? QString() : code;
}
