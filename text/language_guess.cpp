#include "language_guess.h"

#include "german_words.h"

#include <QStringList>

namespace {

constexpr int kMinimumWords = 5;

QStringList wordsOf(const QString& text)
{
    QStringList words;
    QString word;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text.at(i) : QChar(u' ');
        const bool inner = (c == u'\'' || c == u'’') && !word.isEmpty() && i + 1 < text.size() && text.at(i + 1).isLetter();
        if (c.isLetter() || inner) {
            word += c == u'’' ? QChar(u'\'') : c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    return words;
}

// A word as the dictionary knows it: as written, or lower case at a sentence's start.
bool knows(const WordTest& dictionary, const QString& word)
{
    return dictionary(word) || (word.at(0).isUpper() && word.size() > 1 && !word.at(1).isUpper() && dictionary(word.toLower()));
}

}  // namespace

TextLanguage GuessLanguage(const QString& paragraph, const WordTest& isGerman, const WordTest& isEnglish)
{
    const QStringList words = wordsOf(paragraph);
    if (words.size() < kMinimumWords)
        return TextLanguage::German;
    int german = 0;
    int english = 0;
    for (const QString& word : words) {
        const bool de = knows(isGerman, word);
        const bool en = knows(isEnglish, word);
        german += de && !en;
        english += en && !de;
    }
    return english > german ? TextLanguage::English : TextLanguage::German;
}

TextLanguage GuessLanguage(const QString& paragraph)
{
    static GermanWords english(QStringLiteral("/usr/share/hunspell/en_US.aff"),
                               QStringLiteral("/usr/share/hunspell/en_US.dic"));
    return GuessLanguage(
        paragraph, [](const QString& w) { return GermanWords::shared().isWord(w); },
        [](const QString& w) { return english.isWord(w); });
}
