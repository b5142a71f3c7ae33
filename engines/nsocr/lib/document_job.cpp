// The recognition job of an opened document: a feeder takes the pages from the document's
// worker, a few ahead of recognition, in page order from the page the reader prefers (the
// first, or where the reader went) and then from the start. A page's text layer becomes its
// blocks at once; a rendered page goes to the job's lanes like a scanned one, with the lines
// of a text layer that did not hold the page. Each page's result can be taken as soon as it
// is there; the job's blocks keep page order.
// A page that cannot be fetched or rendered is marked unreadable and the job goes on. Text
// layers beyond NSOCR_MAX_DOCUMENT_TEXT characters end the job (a recognised page's text is
// bounded by its pixels).
#include "ocr_job.h"

#include "document_source.h"
#include "nsocr.h"
#include "text_budget.h"

#include <algorithm>

namespace nsocr {

// The job's page tables take the document's page count at once: pages come in any order.
void OcrJob::sizeForDocument(std::size_t count)
{
    std::lock_guard lock(mutex_);
    expectedPages_ = count;
    pages_.resize(count);
    claimed_.assign(count, 0);
    finished_.assign(count, 0);
    doneOrder_.clear();
    fetched_.assign(count, 0);
    pageProgress_.assign(count, 0);
    pageBlocks_.assign(count, {});
    facts_.assign(count, {});
    preferred_ = std::min(preferred_, count == 0 ? 0 : count - 1);
}

// A text layer lies as it is written: never turned; without blocks it holds no text.
proto::PageFactsMsg OcrJob::textFacts(std::size_t index, bool noText, bool unreadable)
{
    proto::PageFactsMsg facts{};
    facts.index = static_cast<std::uint32_t>(index);
    facts.flags = (noText ? NSOCR_PAGE_NO_TEXT : 0) | (unreadable ? kFactUnreadable : 0);
    return facts;
}

void OcrJob::addTextPage(std::size_t index, std::vector<Block> blocks, bool unreadable)
{
    {
        std::lock_guard lock(mutex_);
        facts_[index] = textFacts(index, blocks.empty(), unreadable);
        pageBlocks_[index] = std::move(blocks);
        claimed_[index] = 1;  // no picture: nothing for a lane to do
        markFinished(index);
    }
    setPageProgress(index, 100);
    changed_.notify_all();
}

void OcrJob::addDocumentPage(std::size_t index, PixPtr pix, std::vector<std::u16string> layer)
{
    {
        std::lock_guard lock(mutex_);
        if (!layer.empty())
            layers_[index] = std::move(layer);
        pages_[index] = std::move(pix);
    }
    changed_.notify_all();
}

std::size_t OcrJob::pagesWaiting() const
{
    std::size_t n = 0;
    for (const auto& p : pages_)
        n += p ? 1 : 0;
    return n;
}

// The next page to fetch, from the preferred page on: waits while `ahead` rendered pages wait
// for recognition, unless the reader asked for a page not fetched yet. False when the job
// stops or every page has been fetched.
bool OcrJob::nextToFetch(std::size_t ahead, std::size_t& page)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopRequested() || urgent_ || pagesWaiting() < ahead; });
    if (stopRequested())
        return false;
    urgent_ = false;
    page = nextFromPreferred(fetched_);
    if (page >= fetched_.size())
        return false;
    fetched_[page] = 1;
    return true;
}

// Runs beside the lanes; `ahead`: rendered pages that may wait for recognition at once.
void OcrJob::feedDocument(std::size_t ahead)
{
    try {
        auto stop = [this] { return stopRequested(); };
        std::size_t i = 0;
        TextBudget budget(NSOCR_MAX_DOCUMENT_TEXT);
        while (nextToFetch(ahead, i)) {
            PixPtr pix;
            std::vector<Block> text;
            const int rc = document_->fetch(static_cast<int>(i), pix, text, stop);
            if (rc == NSOCR_ERROR_CANCELLED || rc == NSOCR_ERROR_WORKER_START || rc == NSOCR_ERROR_OUT_OF_MEMORY ||
                (rc != 0 && stopRequested())) {
                if (!cancelRequested())
                    fail(rc);
                break;
            }
            if (!budget.take(text)) {
                fail(NSOCR_ERROR_TOO_MUCH_TEXT);
                break;
            }
            // A page its worker could not read (damaged, or the worker ended on it) is left
            // out and marked; the pages after it are read by a new worker.
            if (rc != 0)
                addTextPage(i, {}, true);
            else if (pix)
                addDocumentPage(i, std::move(pix), textsOf(std::move(text)));
            else
                addTextPage(i, std::move(text));
        }
    } catch (...) {
        fail(NSOCR_ERROR_INTERNAL);
    }
    close();
}

}  // namespace nsocr
