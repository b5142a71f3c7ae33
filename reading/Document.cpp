#include "Document.h"

#include "running_heads.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

#include <algorithm>

namespace {

DocumentBlock MakeBlock(const QString& text, int page, int heading)
{
    DocumentBlock block;
    block.text = text;
    block.page = page;
    block.heading = std::clamp(heading, 0, 3);
    block.sentences = SplitSentences(text);
    if (block.sentences.isEmpty())  // no sentence found: the whole block is one
        block.sentences.append(SentenceSpan{0, text.size()});
    return block;
}

}  // namespace

void Document::reset(const QString& id)
{
    id_ = id;
    blocks_.clear();
    declaredPages_ = 0;
    pending_.clear();
    headCandidates_.clear();
    headCounts_.clear();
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

int Document::addPage(int page, const QStringList& texts, int& added, const QVector<int>& headings)
{
    page = std::max(page, 1);
    if (page <= pending_.size())
        pending_[page - 1] = false;
    const auto at = std::find_if(blocks_.cbegin(), blocks_.cend(), [page](const DocumentBlock& b) { return b.page > page; });
    int index = static_cast<int>(at - blocks_.cbegin());
    const int first = index;
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (!texts.at(i).trimmed().isEmpty())
            blocks_.insert(index++, MakeBlock(texts.at(i), page, headings.value(i, 0)));
    added = index - first;
    return first;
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
            changed[b.page - 1].append(b.text);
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
