// A job of a single page on two workers. Orientation detection takes about a third of a page's
// time, so the decider only detects how the page lies (and whether it is set in Fraktur) while
// the reader reads it as it lies, in Latin letters. When the page stays as it is in Latin
// letters, the reader's result is the page's: the same reading of the same untouched image a
// single worker would have made after its detection. When the page is to be turned or is set
// in Fraktur, the reader is stopped and the decider reads the page, exactly as a single worker
// does after that decision (including going back to the untouched page when the turned one
// reads far worse).
// The last page of a job over pages it holds is shared the same way when a lane takes it while
// another lane still reads: this lane reads it as it lies, and the next lane to be free decides
// how it lies; a reader whose decider has not come when its reading ends decides itself.
#include "ocr_job.h"

#include <system_error>
#include <thread>

namespace nsocr {

int OcrJob::executeSplit(WorkerPool& pool)
{
    Lane decider, reader;
    int rc = 0;
    try {
        rc = acquire(pool, decider, true);
        if (rc == 0)
            takeReader(pool, reader);
    } catch (...) {
        rc = errorOfCurrentException();
        decider.healthy = reader.healthy = false;
    }
    if (rc != 0) {
        fail(rc);
        giveBack(std::move(decider.worker), decider.healthy);
        giveBack(std::move(reader.worker), reader.healthy);
    } else if (!reader.worker) {
        serve(pool, decider);
    } else {
        decider.turn = proto::kTurnDecide;
        decider.role = kDecider;
        reader.turn = 0;
        reader.role = kReader;
        std::thread readerThread;
        try {
            readerThread = std::thread([this, &pool, &reader] { runSplitLane(pool, reader); });
        } catch (const std::system_error&) {
            giveBack(std::move(reader.worker), true);
            decider.turn = proto::kTurnDetect;
            decider.role = -1;
            serve(pool, decider);
        }
        if (readerThread.joinable()) {
            runSplitLane(pool, decider);
            readerThread.join();
            settleSplit(0);
        }
    }
    std::lock_guard lock(mutex_);
    return cancelRequested() ? NSOCR_ERROR_CANCELLED : firstError_;
}

// A second worker for the page, if one has its data loaded now: waiting for one still loading
// would cost more than sharing the page saves.
void OcrJob::takeReader(WorkerPool& pool, Lane& reader)
{
    reader.worker = pool.take(false);
    if (!reader.worker)
        return;
    reader.mayRetry = reader.worker->ready();
    int looks = 0;  // one look for its Ready message, then no more waiting
    const int rc = reader.worker->waitReady(std::chrono::seconds(1), [&] { return stopRequested() || ++looks > 1; });
    if (rc != 0)  // not ready (given back as it is) or broken (replaced)
        pool.put(std::move(reader.worker), rc == NSOCR_ERROR_CANCELLED);
}

void OcrJob::runSplitLane(WorkerPool& pool, Lane& lane)
{
    readSplit(pool, lane, 0);
    giveBack(std::move(lane.worker), lane.healthy);
}

// The lane's part of a shared page.
void OcrJob::readSplit(WorkerPool& pool, Lane& lane, std::size_t page)
{
    try {
        // A failure of a reading no longer needed does not fail the job.
        if (const int rc = recognise(pool, lane, page); rc != 0 && !dropped(lane))
            fail(rc);
    } catch (...) {
        fail(errorOfCurrentException());
        lane.healthy = false;
    }
    if (lane.role == kDecider)
        deciderDone_.store(true);
}

// Under the lock: whether `page`, just claimed, is the last page of a job over pages it holds
// while another lane still reads one. Reading it as it lies is a bet that it lies upright (a
// turned page costs the reading that is dropped), made when the pages read so far lay upright
// at least as often as turned.
bool OcrJob::shareTail(std::size_t page) const
{
    if (open_ || document_ || tailPage_ != kNoTail)
        return false;
    bool othersBusy = false;
    int read = 0, turned = 0;
    for (std::size_t i = 0; i < claimed_.size(); ++i) {
        if (!claimed_[i])
            return false;
        othersBusy = othersBusy || (i != page && !finished_[i]);
        read += finished_[i] ? 1 : 0;
        turned += finished_[i] && facts_[i].quarters != 0 ? 1 : 0;
    }
    return othersBusy && read > 0 && 2 * turned <= read;
}

// A lane's part of the shared last page; the lane that ends the last part settles the page.
void OcrJob::serveTail(WorkerPool& pool, Lane& lane, std::size_t page, int role)
{
    for (;;) {
        lane.role = role;
        lane.turn = role == kDecider ? proto::kTurnDecide : 0;
        readSplit(pool, lane, page);
        bool decideToo = false, settle = false;
        {
            std::lock_guard lock(mutex_);
            decideToo = role == kReader && !tailDecided_ && !stopRequested();
            if (decideToo)
                tailDecided_ = true;
            else
                settle = --tailParts_ == 0;
        }
        if (!decideToo) {
            if (settle)
                settleSplit(page);
            return;
        }
        role = kDecider;
    }
}

// The reader's reading is dropped once the decider has decided to turn the page or found it set
// in Fraktur.
bool OcrJob::dropped(const Lane& lane) const
{
    return lane.role == kReader && splitTurn_.load() > 0;
}

// Makes the needed reading the page's, once both parts have ended.
void OcrJob::settleSplit(std::size_t page)
{
    const int turn = splitTurn_.load();
    if (turn == kUndecided && !stopRequested()) {
        fail(NSOCR_ERROR_INTERNAL);  // the decider ended without its answer
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (stopRequested())
            return;
        const int chosen = turn == 0 ? kReader : kDecider;
        pageBlocks_[page] = std::move(splitBlocks_[chosen]);
        facts_[page] = splitFacts_[chosen];
    }
    pageDone(page);
}

}  // namespace nsocr
