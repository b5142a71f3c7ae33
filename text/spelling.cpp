#include "spelling.h"

#include <QStringList>

#include <algorithm>

namespace {

// The traditional German spelling alphabet, by lower-case letter.
QString alphabetWord(QChar letter)
{
    static const char* const latin[] = {"Anton",  "Berta",  "Cäsar",   "Dora",     "Emil",    "Friedrich", "Gustav",
                                        "Heinrich", "Ida",  "Julius",  "Kaufmann", "Ludwig",  "Martha",    "Nordpol",
                                        "Otto",   "Paula",  "Quelle",  "Richard",  "Samuel",  "Theodor",   "Ulrich",
                                        "Viktor", "Wilhelm", "Xanthippe", "Ypsilon", "Zacharias"};
    const char16_t c = letter.unicode();
    if (c >= u'a' && c <= u'z')
        return QString::fromUtf8(latin[c - u'a']);
    switch (c) {
    case u'ä':
        return QStringLiteral("Ärger");
    case u'ö':
        return QStringLiteral("Ökonom");
    case u'ü':
        return QStringLiteral("Übermut");
    case u'ß':
        return QStringLiteral("Eszett");
    default:
        return QString();
    }
}

QString spokenSymbol(QChar c)
{
    if (c == u'-' || c == QChar(0x2010) || c == QChar(0x2011))
        return QStringLiteral("Bindestrich");
    if (c == u'\'' || c == QChar(0x2019))
        return QStringLiteral("Apostroph");
    return QString(c);
}

bool isJoiner(QChar c) { return c == u'-' || c == QChar(0x2010) || c == QChar(0x2011) || c == u'\'' || c == QChar(0x2019); }

}  // namespace

QString SpellWord(const QString& word, Spelling spelling)
{
    QStringList spoken;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        if (c.isSpace())
            continue;
        if (!c.isLetter()) {
            spoken.append(spokenSymbol(c));  // a digit is said as its number, one by one
            continue;
        }
        // A letter outside the Basic Multilingual Plane is kept whole.
        const QString letter = c.isHighSurrogate() && i + 1 < word.size() ? word.mid(i++, 2) : QString(c);
        const bool capital = c.isUpper();
        const QString small = letter.toLower();  // the capital sharp s becomes ß
        QString said = small;
        if (spelling == Spelling::Alphabet && small.size() == 1 && !alphabetWord(small.at(0)).isEmpty())
            said = alphabetWord(small.at(0));
        spoken.append(capital ? QStringLiteral("groß ") + said : said);
    }
    return spoken.join(QStringLiteral(", "));
}

QString WordAt(const QString& text, qsizetype offset)
{
    qsizetype start = std::max<qsizetype>(offset, 0);
    // Inside a word: back to its start.
    while (start > 0 && start < text.size() && text.at(start).isLetterOrNumber() && text.at(start - 1).isLetterOrNumber())
        --start;
    while (start < text.size() && !text.at(start).isLetterOrNumber())
        ++start;
    qsizetype end = start;
    while (end < text.size()) {
        if (text.at(end).isLetterOrNumber() || text.at(end).isMark())
            ++end;
        else if (isJoiner(text.at(end)) && end + 1 < text.size() && text.at(end + 1).isLetterOrNumber() && end > start)
            ++end;
        else
            break;
    }
    return text.mid(start, end - start);
}
