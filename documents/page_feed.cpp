#include "page_feed.h"

#include "TNSOCR.h"
#include "block_kind.h"
#include "document_messages.h"
#include "line_joiner.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {
// How long cancel() waits for the engine to confirm; its workers are killed well before.
constexpr int kCancelWaitMs = 2000;
}  // namespace

PageFeed::PageFeed(TNSOCR& engine, int img, QObject* parent)
    : QObject(parent), engine_(engine), img_(img), timer_(new QTimer(this)), scanTimer_(new QTimer(this))
{
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, &PageFeed::poll);
    scanTimer_->setInterval(kScanPollMs);
    connect(scanTimer_, &QTimer::timeout, this, &PageFeed::pollScan);
}

int PageFeed::start(int pages, int first)
{
    cancel();
    const int started = engine_.Img_OCR(img_, 0, 255, NSOCR_OCR_START);
    if (IsEngineError(started))
        return started;
    pending_.fill(true, std::max(pages, 0));
    pendingCount_ = pending_.size();
    donesSeen_ = 0;
    running_ = true;
    if (first > 1)
        prefer(first);
    timer_->start();
    return 0;
}

SourceEnd PageFeed::begin(int pages, int first)
{
    const int started = start(pages, first);
    return IsEngineError(started) ? EndOf(started) : SourceEnd{};
}

SourceEnd PageFeed::EndOf(int result)
{
    if (!IsEngineError(result))
        return {};
    return {true, result == NSOCR_ERROR_CANCELLED, RecognitionFailureSentence(result)};
}

void PageFeed::prefer(int page)
{
    if (running_ && isPending(page))
        engine_.Img_PreferPage(img_, page - 1);
}

void PageFeed::cancel()
{
    if (!running_)
        return;
    running_ = false;
    timer_->stop();
    engine_.Img_OCR(img_, 0, 0, NSOCR_OCR_CANCEL);
    QElapsedTimer waited;
    waited.start();
    while (engine_.Img_OCR(img_, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING && waited.elapsed() < kCancelWaitMs)
        QThread::msleep(5);
}

bool PageFeed::isPending(int page) const
{
    return page >= 1 && page <= pending_.size() && pending_.at(page - 1);
}

int PageFeed::pendingCount() const
{
    return running_ ? pendingCount_ : 0;
}

// Hands over the pages done since the last look; at the job's end, what is left, then the end.
void PageFeed::poll()
{
    const int result = engine_.Img_OCR(img_, 0, 0, NSOCR_OCR_RESULT);
    takeDonePages();
    if (!running_ || result == NSOCR_ERROR_PENDING)
        return;
    running_ = false;
    timer_->stop();
    emit finished(result);
}

namespace {

static_assert(int(BlockKind::Table) == NSOCR_BLOCK_TABLE && int(BlockKind::Letter) == NSOCR_BLOCK_LETTER &&
              int(BlockKind::Transfer) == NSOCR_BLOCK_TRANSFER && int(BlockKind::Figure) == NSOCR_BLOCK_FIGURE);

// A block's kind as the engine tells it; text where it cannot tell.
int KindOf(int kind)
{
    return kind >= NSOCR_BLOCK_TEXT && kind <= NSOCR_BLOCK_FIGURE ? kind : NSOCR_BLOCK_TEXT;
}

// A text block's lines joined as one paragraph, others as the engine wrote them; false for a
// block that holds nothing (a figure holds no text and is kept).
bool TakeBlock(QString& text, int kind)
{
    if (kind == NSOCR_BLOCK_TEXT)
        text = JoinLines(text);
    return kind == NSOCR_BLOCK_FIGURE || !text.trimmed().isEmpty();
}

}  // namespace

// The pages the engine finished since the last look, handed over in ascending order. The engine
// lists them in the order they were done, so a poll costs the new pages only, not the whole book.
void PageFeed::takeDonePages()
{
    QVector<int> done;
    for (;;) {
        const int page = engine_.Img_GetDonePage(img_, donesSeen_);
        if (IsEngineError(page))
            break;  // no page done since, every page taken, or the job is gone
        ++donesSeen_;
        done << page + 1;
    }
    std::sort(done.begin(), done.end());
    for (int page : done)
        if (running_ && isPending(page))
            takePage(page);
}

// Takes a page that is done; false while it is still being recognised.
bool PageFeed::takePage(int page)
{
    const int state = engine_.Img_GetPageState(img_, page - 1);
    if (state != NSOCR_PAGE_READ && state != NSOCR_PAGE_UNREADABLE)
        return false;
    QStringList blocks;
    QVector<int> headings, kinds;
    const int count = engine_.Img_GetPageBlockCnt(img_, page - 1);
    for (int i = 0; !IsEngineError(count) && i < count; ++i) {
        QString text;
        if (IsEngineError(engine_.Img_GetPageBlockText(img_, page - 1, i, text)))
            continue;
        const int kind = KindOf(engine_.Img_GetPageBlockKind(img_, page - 1, i));
        if (!TakeBlock(text, kind))
            continue;
        const int heading = engine_.Img_GetPageBlockHeading(img_, page - 1, i);
        blocks << text;
        headings << (IsEngineError(heading) ? 0 : heading);
        kinds << kind;
    }
    pending_[page - 1] = false;
    --pendingCount_;
    emit pageDone(page, blocks, headings, state == NSOCR_PAGE_UNREADABLE, kinds);
    return true;
}

int PageFeed::startScan()
{
    const int started = engine_.Img_OCR(img_, 0, 255, NSOCR_OCR_START);
    if (IsEngineError(started))
        return started;
    scanning_ = true;
    progress_ = 0;
    scanTimer_->start();
    return 0;
}

void PageFeed::cancelScan()
{
    if (scanning_)
        engine_.Img_OCR(img_, 0, 0, NSOCR_OCR_CANCEL);
}

// The scan's progress while it runs (a value that is no percentage is passed over); at its
// successful end its pages, then the end.
void PageFeed::pollScan()
{
    const int result = engine_.Img_OCR(img_, 0, 0, NSOCR_OCR_RESULT);
    const int progress = engine_.Img_OCR(img_, 0, 0, NSOCR_OCR_PROGRESS);
    if (progress < NSOCR_ERROR_FIRST && progress != progress_) {
        progress_ = progress;
        emit progressChanged(progress);
    }
    if (result == NSOCR_ERROR_PENDING)
        return;
    scanning_ = false;
    scanTimer_->stop();
    if (!IsEngineError(result))
        takeScannedPages();
    emit scanEnded(result);
}

// The image's blocks, lines joined and empty ones left out, handed over page by page. A block's
// page never goes below the page of the block before it (as the document places it), so the
// pages come in ascending order with their blocks in the engine's order. A block whose page
// the engine cannot tell counts as on the first; one without a heading level is text.
void PageFeed::takeScannedPages()
{
    const int count = engine_.Img_GetBlockCnt(img_);
    if (IsEngineError(count))
        return;
    int page = 1;
    QStringList blocks;
    QVector<int> headings, kinds;
    const auto handOver = [&] {
        if (!blocks.isEmpty())
            emit pageDone(page, blocks, headings, false, kinds);
        blocks.clear();
        headings.clear();
        kinds.clear();
    };
    for (int i = 0; i < count; ++i) {
        int block = 0;
        if (IsEngineError(engine_.Img_GetBlock(img_, i, block)))
            continue;
        QString text;
        engine_.Blk_GetText(block, text, 0);
        const int kind = KindOf(engine_.Blk_GetKind(block));
        if (!TakeBlock(text, kind))
            continue;
        const int found = engine_.Blk_GetPage(block);
        const int heading = engine_.Blk_GetHeading(block);
        const int blockPage = std::max(IsEngineError(found) || found < 0 ? 1 : found + 1, page);
        if (blockPage != page)
            handOver();
        page = blockPage;
        blocks << text;
        headings << (IsEngineError(heading) ? 0 : heading);
        kinds << kind;
    }
    handOver();
}
