#include "line_joiner.h"

#include <QStringList>

namespace {

bool isHyphen(QChar c)
{
    // hyphen-minus, the typographic hyphen, and the soft hyphen some layouts keep
    return c == QLatin1Char('-') || c == QChar(0x2010) || c == QChar(0x00AD);
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

// Words that continue an elliptic compound on the next line: "Ein- und Ausgang",
// "Vor- bzw. Nachteile", "Haus- wie Gartenarbeit".
bool isEllipsisLink(const QString& word)
{
    // Never destroyed (as every table here): the speech thread may still use it while the
    // program's statics are torn down at exit.
    static const QStringList& links = *new QStringList{QStringLiteral("und"),   QStringLiteral("oder"), QStringLiteral("bis"),
                                      QStringLiteral("sowie"), QStringLiteral("bzw"),  QStringLiteral("noch"),
                                      QStringLiteral("als"),   QStringLiteral("wie")};
    return links.contains(word);
}

enum class Joint { Space, Hyphen, Closed, HyphenSpace };

// How the line that `left` ends is joined to the one `right` begins. `left` ends in a hyphen.
Joint hyphenJoint(const QString& left, const QString& right, const WordTest& isWord)
{
    const qsizetype h = left.size() - 1;
    const QChar before = left.at(h - 1);
    const QChar after = right.at(0);
    if (before.isDigit() || after.isDigit())
        return Joint::Hyphen;
    // The split word's first part: back to the start of its token, inner hyphens included.
    qsizetype start = h - 1;
    while (start > 0 && (isWordChar(left.at(start - 1)) || isHyphen(left.at(start - 1))))
        --start;
    const QString head = left.mid(start, h - start);
    qsizetype end = 0;
    while (end < right.size() && isWordChar(right.at(end)))
        ++end;
    const QString tail = right.left(end);
    if (isEllipsisLink(tail))
        return Joint::HyphenSpace;
    if (after.isUpper())
        return Joint::Hyphen;
    if (isWord(head + tail))
        return Joint::Closed;
    if (isWord(head + QLatin1Char('-') + tail))
        return Joint::Hyphen;
    // A word the dictionary does not list (most new compounds): a lower-case continuation
    // is the rest of the word the line end broke.
    if (after.isLower())
        return Joint::Closed;
    return Joint::HyphenSpace;
}

}  // namespace

QString JoinLines(const QString& text, const WordTest& isWord)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
        if (!pair) {
            result.append(text.at(i));
            continue;
        }
        ++i;
        const qsizetype n = result.size();
        const bool split = n >= 2 && isHyphen(result.at(n - 1)) && isWordChar(result.at(n - 2)) &&
                           i + 1 < text.size() && isWordChar(text.at(i + 1));
        switch (split ? hyphenJoint(result, text.mid(i + 1, 64), isWord) : Joint::Space) {
        case Joint::Space:
            result.append(QLatin1Char(' '));
            break;
        case Joint::Closed:
            result.chop(1);
            break;
        case Joint::Hyphen:
            result[n - 1] = QLatin1Char('-');
            break;
        case Joint::HyphenSpace:
            result[n - 1] = QLatin1Char('-');
            result.append(QLatin1Char(' '));
            break;
        }
    }
    return result;
}
