#include "job_runner.h"

#include "lib/image_io.h"
#include "lib/page.h"
#include "nsocr.h"
#include "transfer_code.h"

#include <leptonica/allheaders.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace nsocr::worker {
using nsocr::PixPtr;

namespace {

// For the tests, with NSOCR_TEST_END_ON_WIDTH naming a width in pixels: the worker ends without
// an answer on a page of that width, as on a page that crashes recognition.
void endIfTestWidth(std::uint32_t width)
{
    const char* value = std::getenv("NSOCR_TEST_END_ON_WIDTH");
    if (value && *value && std::strtoul(value, nullptr, 10) == width)
        ::_exit(3);
}

// For the tests, with NSOCR_TEST_PAGE_DELAY_MS: every page takes that much longer, so that a
// test can act while a document is still being recognised. Ends early on a cancel.
template <class Cancelled>
void delayIfTest(const Cancelled& cancelled)
{
    const char* value = std::getenv("NSOCR_TEST_PAGE_DELAY_MS");
    const long ms = value ? std::strtol(value, nullptr, 10) : 0;
    for (long waited = 0; waited < ms && !cancelled(); waited += 20)
        ::usleep(20 * 1000);
}

}  // namespace

void JobRunner::run()
{
    for (;;) {
        InboxItem item = channel_.pop();
        bool ok = true;
        switch (item.kind) {
        case InboxItem::Kind::Closed:
            return;
        case InboxItem::Kind::Cancel:
            if (!ended(item.job))
                ok = endJob(item.job, NSOCR_ERROR_CANCELLED);
            break;
        case InboxItem::Kind::Page:
            if (!ended(item.page.job))
                ok = handlePage(item.page);
            break;
        }
        if (!ok)
            return;  // the library has gone away
    }
}

bool JobRunner::handlePage(proto::PageMsg& page)
{
    const std::uint32_t job = page.job;
    auto cancelled = [&] { return channel_.cancelledJob() >= job || channel_.closed(); };
    if (cancelled())
        return endJob(job, NSOCR_ERROR_CANCELLED);

    int lastSent = -1;
    auto progress = [&](int pagePercent) {
        const int whole = static_cast<int>((page.index * 100 + static_cast<std::uint32_t>(pagePercent)) / page.count);
        if (whole > lastSent) {
            lastSent = whole;
            channel_.send(proto::encodeJobValue(proto::Type::Progress, job, static_cast<std::uint32_t>(whole)));
        }
    };
    // Tells the library at once that the page arrived: a worker that ends after this
    // answer ended on the page, not while it was idle.
    progress(0);
    endIfTestWidth(page.width);
    delayIfTest(cancelled);

    PixPtr pix = pixFromMessage(page);
    page.pixels = {};
    if (!pix)
        return endJob(job, NSOCR_ERROR_OUT_OF_MEMORY);

    const bool detect = page.turn == proto::kTurnDetect || page.turn == proto::kTurnDecide;
    Recognizer::Orientation how = recognizer_.orient(pix.get(), static_cast<int>(page.ppi), detect);
    if (!detect)
        how.quarters = static_cast<int>(page.turn);
    if (page.turn == proto::kTurnDecide) {
        if (cancelled())
            return endJob(job, NSOCR_ERROR_CANCELLED);
        const proto::OrientationMsg decision{job, page.index, static_cast<std::uint32_t>(how.quarters),
                                             how.fraktur ? 1u : 0u};
        if (!channel_.send(proto::encodeOrientation(decision)))
            return false;
        if (how.quarters == 0 && !how.fraktur)  // the page is read as it lies, by whoever asked
            return page.index + 1 == page.count ? endJob(job, 0) : true;
    }

    std::vector<proto::TextBlock> blocks;
    Recognizer::PageFacts facts;
    switch (recognizer_.recogniseAs(pix.get(), how, progress, cancelled, blocks, facts)) {
    case Recognizer::Outcome::Cancelled:
        return endJob(job, NSOCR_ERROR_CANCELLED);
    case Recognizer::Outcome::Failed:
        return endJob(job, NSOCR_ERROR_RECOGNITION);
    case Recognizer::Outcome::Done:
        break;
    }
    // A bill's transfer code, after the page's text; found on the page as it came (a QR code
    // reads in any orientation).
    if (std::optional<std::string> code = FindTransferCode(pix.get()))
        blocks.push_back({std::move(*code), 0, NSOCR_BLOCK_TRANSFER});
    for (const proto::TextBlock& b : blocks)
        if (!channel_.send(proto::encodeBlock(job, page.index, b)))
            return false;
    const proto::PageFactsMsg pageFacts{job, page.index, static_cast<std::uint32_t>(facts.quarters), facts.flags};
    if (!channel_.send(proto::encodePageFacts(pageFacts)))
        return false;
    if (page.index + 1 == page.count)
        return endJob(job, 0);
    return true;
}

bool JobRunner::endJob(std::uint32_t job, std::uint32_t result)
{
    lastEnded_ = job;
    return channel_.send(proto::encodeJobValue(proto::Type::JobEnd, job, result));
}

}  // namespace nsocr::worker
