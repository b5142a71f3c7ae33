#include "language_guess.h"

#include "german_words.h"

#include <QSet>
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

// English's commonest words, none of them German: a paragraph without any is German, and
// the dictionaries (a fifth of a second to load) are not needed for it.
bool hasEnglishWord(const QString& paragraph)
{
    // Never destroyed (as every table here): the speech thread may still use it while the
    // program's statics are torn down at exit.
    static const QSet<QString>& common = *new QSet<QString>{"the", "and", "of", "to", "is", "are", "you", "your", "for", "with",
                                         "this", "that", "it", "we", "be", "on", "please", "have", "not", "will"};
    for (const QString& word : wordsOf(paragraph))
        if (common.contains(word.toLower()))
            return true;
    return false;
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
    if (!hasEnglishWord(paragraph))
        return TextLanguage::German;
    static GermanWords& english = *new GermanWords(QStringLiteral("/usr/share/hunspell/en_US.aff"),
                               QStringLiteral("/usr/share/hunspell/en_US.dic"));
    return GuessLanguage(
        paragraph, [](const QString& w) { return GermanWords::shared().isWord(w); },
        [](const QString& w) { return english.isWord(w); });
}
