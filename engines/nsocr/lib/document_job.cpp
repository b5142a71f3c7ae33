// The recognition job of an opened document: a feeder takes the pages from the document's
// worker in order, a few ahead of recognition. A page's text layer becomes its blocks at
// once; a rendered page goes to the job's lanes like a scanned one, with the lines of a text
// layer that did not hold the page. Blocks keep page order.
// A page that cannot be fetched or rendered is marked unreadable and the job goes on.
#include "ocr_job.h"

#include "document_source.h"
#include "nsocr.h"

namespace nsocr {

void OcrJob::addTextPage(std::vector<std::u16string> blocks, bool unreadable)
{
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        index = pages_.size();
        pages_.emplace_back();  // no picture: nothing for a lane to do
        pageProgress_.push_back(0);
        // A text layer lies as it is written: never turned; without blocks it holds no text.
        proto::PageFactsMsg facts{};
        facts.index = static_cast<std::uint32_t>(index);
        facts.flags = blocks.empty() ? NSOCR_PAGE_NO_TEXT : 0;
        if (unreadable)
            facts.flags |= kFactUnreadable;
        facts_.push_back(facts);
        pageBlocks_.push_back(std::move(blocks));
    }
    setPageProgress(index, 100);
    changed_.notify_all();
}

std::size_t OcrJob::pagesWaiting() const
{
    std::size_t n = 0;
    for (const auto& p : pages_)
        n += p ? 1 : 0;
    return n;
}

// Runs beside the lanes; `ahead`: rendered pages that may wait for recognition at once.
void OcrJob::feedDocument(std::size_t ahead)
{
    try {
        const int count = document_->pageCount();
        {
            std::lock_guard lock(mutex_);
            expectedPages_ = static_cast<std::size_t>(count);
        }
        auto stop = [this] { return stopRequested(); };
        for (int i = 0; i < count; ++i) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopRequested() || pagesWaiting() < ahead; });
                if (stopRequested())
                    break;
            }
            PixPtr pix;
            std::vector<std::u16string> text;
            const int rc = document_->fetch(i, pix, text, stop);
            if (rc == NSOCR_ERROR_CANCELLED || rc == NSOCR_ERROR_WORKER_START || rc == NSOCR_ERROR_OUT_OF_MEMORY ||
                (rc != 0 && stopRequested())) {
                if (!cancelRequested())
                    fail(rc);
                break;
            }
            // A page its worker could not read (damaged, or the worker ended on it) is left
            // out and marked; the pages after it are read by a new worker.
            if (rc != 0)
                addTextPage({}, true);
            else if (pix)
                addPage(std::move(pix), std::move(text));
            else
                addTextPage(std::move(text));
        }
    } catch (...) {
        fail(NSOCR_ERROR_INTERNAL);
    }
    close();
}

}  // namespace nsocr
