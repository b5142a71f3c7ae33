#include "Reader.h"

#include "spelling.h"

#include <algorithm>
#include <chrono>

namespace {
// Streams older than this are forgotten: the voice keeps fewer for going back.
constexpr int kFollowedStreams = 256;
}  // namespace

Reader::Reader(const Document& document, Clock clock) : document_(document), clock_(std::move(clock))
{
    paragraphSince_ = now();
}

qint64 Reader::now() const
{
    if (clock_)
        return clock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Reader::reset()
{
    stopReading();
    position_ = {};
    word_.reset();
    paragraphSince_ = now();
}

void Reader::blocksInserted(int at, int count, int page)
{
    if (count <= 0)
        return;
    const int before = document_.blockCount() - count;  // the blocks there were
    // Indices of blocks that were there move with them; a document that was empty keeps its start.
    if (before > 0 && position_.block >= at)
        position_.block += count;
    for (auto& [stream, utterance] : streams_)
        if (utterance.block >= at)
            utterance.block += count;
    if (word_ && word_->block >= at)
        word_->block += count;
    // The plan reads a page inserted where it stands when that page comes next in reading
    // order; one inserted before the page being read moves the plan with that page's text.
    if (feedBlock_ > at || (feedBlock_ == at && at < before && (lastFedPage_ == 0 || lastFedPage_ > page)))
        feedBlock_ += count;
    if (feedEnd_ > at)
        feedEnd_ += count;
}

void Reader::setPosition(ReadingPosition position)
{
    if (document_.isEmpty()) {
        position_ = {};
        return;
    }
    position.block = std::clamp(position.block, 0, document_.blockCount() - 1);
    position.sentence = std::clamp(position.sentence, 0, document_.sentenceCount(position.block) - 1);
    if (position.block != position_.block)
        paragraphSince_ = now();
    position_ = position;
}

int Reader::page() const
{
    if (document_.isEmpty())
        return 0;
    return document_.block(std::min(position_.block, document_.blockCount() - 1)).page;
}

ReaderMove Reader::moveTo(int block, int sentence)
{
    const ReadingPosition target{block, sentence};
    // A move always counts as entering the block: Ctrl+Up pressed again at once goes further.
    paragraphSince_ = now();
    position_ = target;
    return ReaderMove::Moved;
}

std::optional<ReadingPosition> Reader::sentenceAfter(ReadingPosition at) const
{
    if (at.sentence + 1 < document_.sentenceCount(at.block))
        return ReadingPosition{at.block, at.sentence + 1};
    const int next = document_.nextTextBlock(at.block + 1);
    if (next >= document_.blockCount())
        return std::nullopt;
    return ReadingPosition{next, 0};
}

std::optional<ReadingPosition> Reader::sentenceBefore(ReadingPosition at) const
{
    if (at.sentence > 0)
        return ReadingPosition{at.block, at.sentence - 1};
    const int before = document_.previousTextBlock(at.block);
    if (before < 0)
        return std::nullopt;
    return ReadingPosition{before, document_.sentenceCount(before) - 1};
}

// Within the block the position moves by itself; into another block as a move to it does.
ReaderMove Reader::nextSentence()
{
    if (document_.isEmpty())
        return ReaderMove::NoText;
    const std::optional<ReadingPosition> next = sentenceAfter(position_);
    if (!next)
        return ReaderMove::AtEnd;
    if (next->block == position_.block) {
        position_ = *next;
        return ReaderMove::Moved;
    }
    return moveTo(next->block, next->sentence);
}

ReaderMove Reader::previousSentence()
{
    if (document_.isEmpty())
        return ReaderMove::NoText;
    const std::optional<ReadingPosition> before = sentenceBefore(position_);
    if (!before)
        return ReaderMove::AtStart;
    if (before->block == position_.block) {
        position_ = *before;
        return ReaderMove::Moved;
    }
    return moveTo(before->block, before->sentence);
}

ReaderMove Reader::nextParagraph()
{
    if (document_.isEmpty())
        return ReaderMove::NoText;
    const int next = document_.nextTextBlock(position_.block + 1);
    if (next >= document_.blockCount())
        return ReaderMove::AtEnd;
    return moveTo(next, 0);
}

ReaderMove Reader::previousParagraph()
{
    if (document_.isEmpty())
        return ReaderMove::NoText;
    const bool early = now() - paragraphSince_ < kParagraphBeginMs;
    if (!early)
        return moveTo(position_.block, 0);
    const int before = document_.previousTextBlock(position_.block);
    if (before < 0)
        return ReaderMove::AtStart;
    return moveTo(before, 0);
}

ReaderMove Reader::nextPage()
{
    if (document_.isEmpty())
        return ReaderMove::NoText;
    const int block = document_.firstBlockFrom(page() + 1);
    if (block < 0)
        return ReaderMove::AtEnd;
    return moveTo(block, 0);
}

ReaderMove Reader::previousPage()
{
    if (document_.isEmpty())
        return ReaderMove::NoText;
    const int first = document_.firstBlockFrom(page());
    const int before = document_.previousTextBlock(first < 0 ? document_.blockCount() : first);
    if (before < 0)
        return ReaderMove::AtStart;
    return moveTo(document_.firstBlockFrom(document_.block(before).page), 0);
}

ReaderMove Reader::goToPage(int page)
{
    if (document_.isEmpty())
        return ReaderMove::NoText;
    const int block = document_.firstBlockFrom(std::max(page, 1));
    if (block < 0)
        return ReaderMove::AtEnd;
    return moveTo(block, 0);
}

QString Reader::whereAmI() const
{
    if (document_.isEmpty())
        return QString();
    const int pageNow = page();
    const QString paragraph = QStringLiteral("Absatz %1 von %2.")
                                  .arg(document_.indexOnPage(position_.block) + 1)
                                  .arg(document_.blocksOnPage(pageNow));
    if (document_.pageCount() <= 1)
        return paragraph;
    return QStringLiteral("%1 %2 von %3, %4").arg(document_.pageNoun()).arg(pageNow).arg(document_.pageCount()).arg(paragraph);
}

void Reader::startReading(bool namePage, bool toEnd, qsizetype from)
{
    stopReading();
    if (document_.isEmpty())
        return;
    reading_ = true;
    feedBlock_ = position_.block;
    const SentenceSpan& sentence = document_.block(position_.block).sentences.at(position_.sentence);
    const bool inSentence = from >= sentence.start && from < sentence.start + sentence.length;
    feedOffset_ = inSentence ? from : sentence.start;
    feedEnd_ = toEnd ? -1 : position_.block + 1;
    lastFedPage_ = 0;
    nameFirstPage_ = namePage;
}

void Reader::stopReading()
{
    reading_ = false;
    streams_.clear();
}

bool Reader::hasMoreToSpeak() const
{
    const int end = feedEnd_ < 0 ? document_.blockCount() : std::min(feedEnd_, document_.blockCount());
    const int next = document_.nextTextBlock(feedBlock_);
    if (!reading_ || next >= end)
        return false;
    // Reading on waits for a page still being recognised between the last page read and the next.
    return lastFedPage_ == 0 || document_.pendingBetween(lastFedPage_, document_.block(next).page) == 0;
}

Utterance Reader::nextUtterance()
{
    // Running heads are passed over: the page's name stands for them.
    if (const int text = document_.nextTextBlock(feedBlock_); text != feedBlock_) {
        feedBlock_ = text;
        feedOffset_ = 0;
    }
    Utterance next;
    next.block = feedBlock_;
    const DocumentBlock& block = document_.block(feedBlock_);
    if (block.page != lastFedPage_ && (lastFedPage_ != 0 || nameFirstPage_)) {
        next.pageName = true;
        next.page = block.page;
        next.text = QStringLiteral("%1 %2").arg(document_.pageNoun()).arg(block.page);
        lastFedPage_ = block.page;
        return next;
    }
    lastFedPage_ = block.page;
    next.page = block.page;
    next.offset = feedOffset_;
    next.text = block.text.mid(feedOffset_);
    feedBlock_++;
    feedOffset_ = 0;
    return next;
}

void Reader::queued(int stream, const Utterance& utterance)
{
    Utterance kept = utterance;
    kept.text.clear();  // the document holds the text
    if (utterance.pageName)
        kept.text = utterance.text;
    streams_[stream] = kept;
    while (!streams_.empty() && streams_.begin()->first <= stream - kFollowedStreams)
        streams_.erase(streams_.begin());
}

std::optional<Utterance> Reader::heard(int stream, int characterPosition)
{
    const auto it = streams_.find(stream);
    if (it == streams_.end() || it->second.block >= document_.blockCount())
        return std::nullopt;
    const Utterance& utterance = it->second;
    if (utterance.pageName)
        setPosition({utterance.block, 0});
    else
        setPosition({utterance.block, document_.sentenceAt(utterance.block, utterance.offset + characterPosition)});
    return utterance;
}

std::optional<TextPlace> Reader::heardWord(int stream, int characterPosition)
{
    const auto it = streams_.find(stream);
    if (it == streams_.end() || it->second.pageName || it->second.block >= document_.blockCount())
        return std::nullopt;
    word_ = TextPlace{it->second.block, it->second.offset + characterPosition};
    return word_;
}

QString Reader::currentWord() const
{
    if (document_.isEmpty())
        return QString();
    const DocumentBlock& block = document_.block(position_.block);
    const SentenceSpan& sentence = block.sentences.at(position_.sentence);
    const bool inSentence = word_ && word_->block == position_.block && word_->offset >= sentence.start &&
                            word_->offset < sentence.start + sentence.length;
    // A word past the sentence's end is not its word.
    return WordAt(block.text.left(sentence.start + sentence.length), inSentence ? word_->offset : sentence.start);
}
