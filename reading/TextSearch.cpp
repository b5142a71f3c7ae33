#include "TextSearch.h"

QString FoldForSearch(const QString& text)
{
    QString folded = text.toCaseFolded();
    folded.replace(QChar(0x00E4), QLatin1String("ae"));
    folded.replace(QChar(0x00F6), QLatin1String("oe"));
    folded.replace(QChar(0x00FC), QLatin1String("ue"));
    folded.replace(QChar(0x00DF), QLatin1String("ss"));
    return folded;
}

namespace {

bool holds(const Document& document, int block, int sentence, const QString& folded)
{
    const DocumentBlock& b = document.block(block);
    const SentenceSpan& span = b.sentences.at(sentence);
    return FoldForSearch(b.text.mid(span.start, span.length)).contains(folded);
}

}  // namespace

std::optional<SearchHit> FindNext(const Document& document, const QString& term, ReadingPosition from)
{
    const QString folded = FoldForSearch(term.trimmed());
    if (folded.isEmpty() || document.isEmpty())
        return std::nullopt;
    // Every sentence once, starting after `from` and ending with it.
    int block = from.block;
    int sentence = from.sentence;
    bool wrapped = false;
    const int blocks = document.blockCount();
    for (;;) {
        if (++sentence >= document.sentenceCount(block)) {
            sentence = 0;
            if (++block >= blocks) {
                block = 0;
                wrapped = true;
            }
        }
        // A running head is not read, so not found: the reader would pass over it.
        if (!document.block(block).runningHead && holds(document, block, sentence, folded))
            return SearchHit{{block, sentence}, wrapped};
        if (block == from.block && sentence == from.sentence)
            return std::nullopt;
    }
}
