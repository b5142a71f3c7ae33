// Sentence ends found by Unicode's sentence rules (QTextBoundaryFinder), with the German
// cases that those rules take for an end merged back into their sentence.
#include "sentence_splitter.h"

#include <QTextBoundaryFinder>

namespace {

bool isSpace(QChar c) { return c.isSpace(); }

// The word that ends just before `end` (letters and digits only).
QString wordBefore(const QString& text, qsizetype end)
{
    qsizetype begin = end;
    while (begin > 0 && text.at(begin - 1).isLetterOrNumber())
        --begin;
    return text.mid(begin, end - begin);
}

// A piece ending in "." that is an abbreviation, an ordinal or a single initial: the
// sentence goes on.
bool endsWithoutSentenceEnd(const QString& piece)
{
    qsizetype end = piece.size();
    while (end > 0 && isSpace(piece.at(end - 1)))
        --end;
    if (end == 0 || piece.at(end - 1) != QLatin1Char('.'))
        return false;
    const QString word = wordBefore(piece, end - 1);
    if (word.isEmpty())
        return false;
    if (word.size() == 1 && word.at(0).isUpper())
        return true;
    static const QStringList abbreviations = {
        QStringLiteral("z"), QStringLiteral("B"), QStringLiteral("Nr"), QStringLiteral("Dr"), QStringLiteral("Abs"),
        QStringLiteral("bzw"), QStringLiteral("ca"), QStringLiteral("usw"), QStringLiteral("vgl"),
        QStringLiteral("Prof"), QStringLiteral("Str"), QStringLiteral("evtl"), QStringLiteral("ggf"),
        QStringLiteral("inkl"), QStringLiteral("d"), QStringLiteral("h"), QStringLiteral("u"), QStringLiteral("a"),
        QStringLiteral("Hr"), QStringLiteral("Fr"), QStringLiteral("S"), QStringLiteral("Tel")};
    return abbreviations.contains(word);
}

}  // namespace

QVector<SentenceSpan> SplitSentences(const QString& text)
{
    QVector<SentenceSpan> spans;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    qsizetype start = 0;
    bool merge = false;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        if (end <= start)
            continue;
        const QString piece = text.mid(start, end - start);
        qsizetype length = piece.size();
        while (length > 0 && isSpace(piece.at(length - 1)))
            --length;
        qsizetype lead = 0;
        while (lead < length && isSpace(piece.at(lead)))
            ++lead;
        if (length > lead) {
            if (merge && !spans.isEmpty())
                spans.last().length = start + length - spans.last().start;
            else
                spans.append({start + lead, length - lead});
            merge = endsWithoutSentenceEnd(piece);
        }
        start = end;
    }
    return spans;
}
