#include "Document.h"

#include "running_heads.h"
#include "transfer_code.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

#include <algorithm>

namespace {

void SetSpoken(DocumentBlock& block, const SpokenBlock& spoken)
{
    block.text = spoken.text;
    block.sentences = spoken.sentences;
    block.sentenceRows = spoken.sentenceRows;
}

DocumentBlock MakeBlock(const QString& text, int page, int heading, BlockKind kind = BlockKind::Text)
{
    DocumentBlock block;
    block.text = text;
    block.source = text;
    block.page = page;
    block.kind = kind;
    switch (kind) {
    case BlockKind::Table:
        block.cells = TableOf(text);
        SetSpoken(block, SpokenTable(block.cells, 0, 0, static_cast<int>(block.cells.size()), true));
        return block;
    case BlockKind::Letter:
        SetSpoken(block, SpokenLetter(LetterHeadOf(text)));
        return block;
    case BlockKind::Figure:
        SetSpoken(block, SpokenFigure());
        return block;
    case BlockKind::Transfer:
        block.text = TransferSentence(text);
        block.sentences = {SentenceSpan{0, block.text.size()}};
        return block;
    default:
        break;
    }
    block.heading = std::clamp(heading, 0, 3);
    block.sentences = SplitSentences(text);
    if (block.sentences.isEmpty())  // no sentence found: the whole block is one
        block.sentences.append(SentenceSpan{0, text.size()});
    return block;
}

BlockKind KindAt(const QVector<int>& kinds, qsizetype i)
{
    const int kind = kinds.value(i, 0);
    return kind >= 0 && kind <= int(BlockKind::Figure) ? BlockKind(kind) : BlockKind::Text;
}

// Whether a block holds something to read: text, a figure, a transfer code that is one.
bool Holds(const QString& text, BlockKind kind)
{
    if (kind == BlockKind::Transfer)
        return !TransferSentence(text).isEmpty();
    return kind == BlockKind::Figure || !text.trimmed().isEmpty();
}

}  // namespace

void Document::reset(const QString& id)
{
    id_ = id;
    blocks_.clear();
    declaredPages_ = 0;
    sections_ = false;
    pending_.clear();
    headCandidates_.clear();
    headCounts_.clear();
}

QString Document::pageNoun() const
{
    return sections_ ? QStringLiteral("Abschnitt") : QStringLiteral("Seite");
}

void Document::addBlock(const QString& text, int page, int heading)
{
    if (text.trimmed().isEmpty())
        return;
    blocks_.append(MakeBlock(text, std::max({1, page, blocks_.isEmpty() ? 1 : blocks_.last().page}), heading));
}

void Document::setPendingPages(int pages)
{
    pending_.fill(true, std::max(pages, 0));
}

int Document::addPage(int page, const QStringList& texts, int& added, const QVector<int>& headings,
                      const QVector<int>& kinds)
{
    page = std::max(page, 1);
    if (page <= pending_.size())
        pending_[page - 1] = false;
    const auto at = std::find_if(blocks_.cbegin(), blocks_.cend(), [page](const DocumentBlock& b) { return b.page > page; });
    int index = static_cast<int>(at - blocks_.cbegin());
    const int first = index;
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (Holds(texts.at(i), KindAt(kinds, i)))
            blocks_.insert(index++, MakeBlock(texts.at(i), page, headings.value(i, 0), KindAt(kinds, i)));
    added = index - first;
    changedOthers_ = joinTables(first, added);
    return first;
}

// A table whose first row repeats the header of a table ending the page before (running heads
// between them aside) goes on from there: its parts are read as one table, its rows numbered on.
// Returns whether a part outside the blocks just added [from, from + count) is read anew.
bool Document::joinTables(int from, int count)
{
    bool changed = false;
    int start = -1;      // the first block of the table being followed
    int rows = 0;        // its rows so far, the header included
    int previous = -1;   // the last text block seen
    QVector<int> parts;  // the blocks of the table being followed
    const auto finish = [&] {
        for (int i = 0; i < parts.size(); ++i) {
            DocumentBlock& b = blocks_[parts.at(i)];
            const int firstRow = i == 0 ? 0 : 1;
            const SpokenBlock spoken = SpokenTable(b.cells, firstRow, b.rowOffset, rows, i + 1 == parts.size());
            if (spoken.text == b.text)
                continue;
            SetSpoken(b, spoken);
            changed = changed || parts.at(i) < from || parts.at(i) >= from + count;
        }
        parts.clear();
    };
    for (int i = 0; i < blockCount(); ++i) {
        DocumentBlock& b = blocks_[i];
        if (b.runningHead)
            continue;
        const bool goesOn = b.kind == BlockKind::Table && previous >= 0 && !parts.isEmpty() &&
                            parts.last() == previous && blocks_.at(previous).page + 1 == b.page &&
                            Headed(b.cells) && b.cells.first() == blocks_.at(start).cells.first();
        if (!goesOn)
            finish();
        if (b.kind == BlockKind::Table) {
            if (!goesOn) {
                start = i;
                rows = 0;
            }
            b.tableStart = start;
            b.rowOffset = goesOn ? rows : 0;
            rows += static_cast<int>(b.cells.size()) - (goesOn ? 1 : 0);
            parts.append(i);
        }
        previous = i;
    }
    finish();
    return changed;
}

bool Document::isPending(int page) const
{
    return page >= 1 && page <= pending_.size() && pending_.at(page - 1);
}

int Document::pendingCount() const
{
    return static_cast<int>(std::count(pending_.cbegin(), pending_.cend(), true));
}

int Document::pendingBetween(int from, int to) const
{
    const int step = to > from ? 1 : -1;
    for (int page = from + step; page != to && to != from; page += step)
        if (isPending(page))
            return page;
    return 0;
}

int Document::pageCount() const
{
    return std::max(declaredPages_, blocks_.isEmpty() ? 0 : blocks_.last().page);
}

// A page's offers are worked out again only when its blocks changed: a growing document's
// arriving page costs the others nothing but a look at their block counts.
void Document::findRunningHeads()
{
    if (sections_)
        return;  // a section's first and last lines are the text's own
    const int pages = pageCount();
    QVector<int> counts(pages, 0);
    for (const DocumentBlock& b : blocks_)
        ++counts[b.page - 1];
    headCandidates_.resize(pages);
    headCounts_.resize(pages, -1);
    QVector<QStringList> changed(pages);
    bool anyChanged = false;
    for (const DocumentBlock& b : blocks_)
        if (headCounts_[b.page - 1] != counts[b.page - 1]) {
            changed[b.page - 1].append(b.kind == BlockKind::Text ? b.text : QString());
            anyChanged = true;
        }
    for (int p = 0; p < pages && anyChanged; ++p)
        if (headCounts_[p] != counts[p]) {
            headCandidates_[p] = HeadCandidatesOf(changed[p]);
            headCounts_[p] = counts[p];
        }
    const QVector<QVector<bool>> marks = MarkRunningHeads(headCandidates_, counts);
    QVector<int> onPage(pages, 0);
    for (DocumentBlock& b : blocks_)
        b.runningHead = marks[b.page - 1][onPage[b.page - 1]++];
}

int Document::nextTextBlock(int from) const
{
    int block = std::max(from, 0);
    while (block < blockCount() && blocks_.at(block).runningHead)
        ++block;
    return std::min(block, blockCount());
}

int Document::previousTextBlock(int before) const
{
    int block = std::min(before, blockCount()) - 1;
    while (block >= 0 && blocks_.at(block).runningHead)
        --block;
    return block;
}

int Document::firstBlockFrom(int page) const
{
    const auto it = std::find_if(blocks_.cbegin(), blocks_.cend(),
                                 [page](const DocumentBlock& b) { return b.page >= page && !b.runningHead; });
    return it == blocks_.cend() ? -1 : static_cast<int>(it - blocks_.cbegin());
}

int Document::blocksOnPage(int page) const
{
    return static_cast<int>(std::count_if(blocks_.cbegin(), blocks_.cend(),
                                          [page](const DocumentBlock& b) { return b.page == page && !b.runningHead; }));
}

int Document::indexOnPage(int block) const
{
    const int page = blocks_.at(block).page;
    int index = 0;
    for (int before = block - 1; before >= 0 && blocks_.at(before).page == page; --before)
        index += blocks_.at(before).runningHead ? 0 : 1;
    return index;
}

int Document::sentenceAt(int block, qsizetype offset) const
{
    const QVector<SentenceSpan>& spans = blocks_.at(block).sentences;
    int sentence = 0;
    while (sentence + 1 < spans.size() && spans.at(sentence + 1).start <= offset)
        ++sentence;
    return sentence;
}

QStringList Document::texts() const
{
    QStringList list;
    list.reserve(blocks_.size());
    for (const DocumentBlock& b : blocks_)
        list.append(b.text);
    return list;
}

QStringList Document::printedTexts() const
{
    QStringList list;
    list.reserve(blocks_.size());
    for (const DocumentBlock& b : blocks_)
        list.append(PrintedBlock(b.kind, b.source, b.text));
    return list;
}

int Document::nextHeading(int after) const
{
    for (int i = std::max(after + 1, 0); i < blockCount(); ++i)
        if (blocks_.at(i).heading > 0 && !blocks_.at(i).runningHead)
            return i;
    return -1;
}

int Document::previousHeading(int before) const
{
    for (int i = std::min(before, blockCount()) - 1; i >= 0; --i)
        if (blocks_.at(i).heading > 0 && !blocks_.at(i).runningHead)
            return i;
    return -1;
}

QVector<int> Document::pages() const
{
    QVector<int> list;
    list.reserve(blocks_.size());
    for (const DocumentBlock& b : blocks_)
        list.append(b.page);
    return list;
}

QVector<int> Document::headings() const
{
    QVector<int> list;
    list.reserve(blocks_.size());
    for (const DocumentBlock& b : blocks_)
        list.append(b.runningHead ? 0 : b.heading);
    return list;
}

QVector<int> Document::textBlocks() const
{
    QVector<int> list;
    for (int i = 0; i < blockCount(); ++i)
        if (!blocks_.at(i).runningHead)
            list.append(i);
    return list;
}

QString Document::FileId(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QStringLiteral("sha256:") + QString::fromLatin1(hash.result().toHex());
}

QString Document::NewScanId()
{
    return QStringLiteral("scan:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}
