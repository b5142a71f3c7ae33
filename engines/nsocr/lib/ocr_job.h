// One recognition job: the grey copies of the image's pages, recognised by the workers of the
// pool, each on a thread of the job's own (a lane) that sends it one page at a time and reads
// its progress and blocks back. Pages go to whichever worker is free; the blocks come out in
// page order. A job may be opened before its pages are all there (a feeder still scanning):
// the lanes wait for each next page until the job is closed. Queries and cancel are safe from
// any thread while the job runs.
// A job of a single page is shared by two workers when the pool has them: one decides how the
// page lies while the other reads it as it lies (page_split.cpp). So is the last page of a
// job over pages it holds when a lane takes it while another still reads.
#pragma once

#include "nsocr.h"
#include "page.h"
#include "text.h"
#include "worker_pool.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nsocr {

// The NSOCR_ERROR_* for the exception being handled (only inside a catch block).
int errorOfCurrentException();

class DocumentSource;

// A page fact of the library's own, above the NSOCR_PAGE_* flags (Img_GetPageFlags leaves it
// out): the page of a document could not be read (Img_GetPageStatus).
inline constexpr std::uint32_t kFactUnreadable = 0x100;

class OcrJob {
public:

    // `open`: more pages follow through addPage until close().
    explicit OcrJob(Pages pages, bool open = false);
    // A job over an opened document: its pages are taken from the document's worker one by
    // one (document_job.cpp); a page's text layer becomes its blocks, a rendered page is
    // recognised like any other.
    explicit OcrJob(std::shared_ptr<DocumentSource> document);

    void run(WorkerPool& pool);  // on the job's thread; ends the job

    // To an open job; `layer`: the blocks of the page's text layer, whose lines recognition
    // misses are kept beside its own.
    void addPage(PixPtr page, std::vector<std::u16string> layer = {});
    void close();               // no more pages
    std::size_t pageCount() const;

    int result() const { return result_.load(); }  // NSOCR_ERROR_PENDING while running
    int progress() const { return progress_.load(); }
    bool finished() const { return result() != NSOCR_ERROR_PENDING; }
    void wait();
    // Asks the job to stop. `now`: kill the workers at once instead of giving them a moment to
    // confirm (used when the engine shuts down or the job's pages are gone).
    void cancel(bool now = false);
    bool cancelled() const { return cancel_.load(); }
    // The blocks of a job that ended with result 0, in page order; empty otherwise.
    std::vector<Block> blocks() const;
    // What the workers found out about each page of a job that ended with result 0.
    std::vector<proto::PageFactsMsg> pageFacts() const;
    // The page (index in the job, from 0) of each of blocks(), in the same order.
    std::vector<int> blockPages() const;

    // A page's own result, while the job runs and after it: whether its recognition has ended
    // (a document's page also when it was read from its text layer or could not be read), and
    // then its blocks and facts. False for a page the job does not (yet) know.
    bool pageFinished(std::size_t page) const;
    bool pageResult(std::size_t page, std::vector<Block>& blocks, proto::PageFactsMsg& facts) const;
    // The page that was the n-th (from 0) to be done; false while fewer pages are done.
    bool donePage(std::size_t n, std::size_t& page) const;
    // Pages the job knows of (a document's page count once its feeder started).
    std::size_t knownPages() const;
    // A document's page to recognise next, and the pages after it then: the reader went there.
    void prefer(std::size_t page);

private:
    // A lane's worker. `mayRetry`: it came ready from the pool and has not yet answered in
    // this job, so a death before its first answer means it died while idle, not of our page.
    // `turn` is what the worker is asked to do about the page's orientation; `role` is the
    // lane's part in a shared page (a single page, or the last one: kDecider, kReader), -1
    // for a page of its own.
    struct Lane {
        std::unique_ptr<WorkerProcess> worker;
        bool healthy = true;
        bool mayRetry = false;
        std::uint32_t turn = proto::kTurnDetect;
        int role = -1;
    };
    static constexpr int kDecider = 0, kReader = 1;

    int execute(WorkerPool& pool);
    void runLane(WorkerPool& pool, bool first);
    void serve(WorkerPool& pool, Lane& lane);
    int executeSplit(WorkerPool& pool);  // page_split.cpp
    void takeReader(WorkerPool& pool, Lane& reader);
    void runSplitLane(WorkerPool& pool, Lane& lane);
    void readSplit(WorkerPool& pool, Lane& lane, std::size_t page);
    void serveTail(WorkerPool& pool, Lane& lane, std::size_t page, int role);
    bool shareTail(std::size_t page) const;  // mutex_ held
    void settleSplit(std::size_t page);
    bool dropped(const Lane& lane) const;
    bool laneStopped(const Lane& lane) const { return stopRequested() || dropped(lane); }
    int acquire(WorkerPool& pool, Lane& lane, bool first);
    int recognise(WorkerPool& pool, Lane& lane, std::size_t page);
    int attempt(WorkerPool& pool, Lane& lane, std::size_t page, bool& heard);
    int sendPage(Lane& lane, std::uint32_t id, std::size_t page);
    int collect(Lane& lane, std::uint32_t id, std::size_t page, bool& heard);
    bool handleFrame(const proto::Frame& frame, const Lane& lane, std::uint32_t id, std::size_t page, int& result);
    bool claimPage(std::size_t& page, int& role);
    std::size_t nextFromPreferred(const std::vector<char>& taken) const;  // mutex_ held
    std::size_t nextPage(const std::vector<char>& taken) const;           // mutex_ held
    void pageDone(std::size_t page, bool unreadable = false);
    bool pageLost(WorkerPool& pool, Lane& lane, std::size_t page);
    int replaceWorker(WorkerPool& pool, Lane& lane);
    // The facts of a page not recognised: read from its text layer, or unreadable.
    static proto::PageFactsMsg textFacts(std::size_t index, bool noText, bool unreadable);
    void setPageProgress(std::size_t page, int percent);
    void fail(int rc);
    void finish(int result);
    void giveBack(std::unique_ptr<WorkerProcess> worker, bool healthy);
    void returnWorkers(WorkerPool& pool);
    bool cancelRequested() const { return cancel_.load(); }
    bool stopRequested() const { return cancel_.load() || failed_.load(); }
    void feedDocument(std::size_t ahead);   // document_job.cpp
    bool nextToFetch(std::size_t ahead, std::size_t& page);
    void sizeForDocument(std::size_t count);
    void addDocumentPage(std::size_t index, PixPtr pix, std::vector<std::u16string> layer);
    void addTextPage(std::size_t index, std::vector<Block> blocks, bool unreadable = false);
    std::size_t pagesWaiting() const;       // rendered pages not yet recognised; mutex_ held
    void keepLayerLines(std::size_t page);  // mutex_ held
    void markFinished(std::size_t page);    // mutex_ held

    std::atomic<int> result_{NSOCR_ERROR_PENDING};
    std::atomic<int> progress_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> cancelNow_{false};
    std::atomic<bool> failed_{false};

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // pages added, job closed, stop asked, job ended
    Pages pages_;                      // released one by one as their recognition ends
    bool open_;
    std::vector<char> claimed_;   // by page: a lane has taken it
    std::vector<char> finished_;  // by page: its result is there
    std::vector<std::size_t> doneOrder_;  // the finished pages, in the order they were done
    std::vector<char> fetched_;   // by page of a document: the feeder has asked for it
    std::size_t preferred_ = 0;   // lanes and feeder go on from this page
    // The order in which lanes take the pages of a job that holds them all from its start (most
    // ink first); empty for a document, a job still open, or once the reader preferred a page.
    std::vector<std::size_t> order_;
    bool urgent_ = false;         // the preferred page is fetched even beyond the feeder's lead
    int firstError_ = 0;
    std::vector<int> pageProgress_;
    std::vector<std::vector<Block>> pageBlocks_;
    std::vector<proto::PageFactsMsg> facts_;  // indexed by page
    std::map<std::size_t, std::vector<std::u16string>> layers_;  // text layers of recognised pages
    // A single page shared by two workers: the decider's answer (quarter turns, kFraktur, or
    // kUndecided) and what each of the two read, until one reading becomes the page's. Any
    // answer but 0 makes the decider's reading the page's.
    static constexpr int kUndecided = -1;
    static constexpr int kFraktur = 4;  // the page is set in Fraktur, which the reader did not read
    std::atomic<int> splitTurn_{kUndecided};
    std::atomic<bool> deciderDone_{false};
    std::vector<Block> splitBlocks_[2];
    proto::PageFactsMsg splitFacts_[2];
    // The shared last page of a job of several pages, whether a lane has taken its decision,
    // and its parts (reading, decision) not yet ended.
    static constexpr std::size_t kNoTail = static_cast<std::size_t>(-1);
    std::size_t tailPage_ = kNoTail;
    bool tailDecided_ = false;
    int tailParts_ = 0;
    std::vector<Block> blocks_;  // all pages', once the job succeeded
    // The lanes' workers, given back to the pool only after the job has ended: replacing a
    // killed worker must not delay the end of a cancelled job.
    std::vector<std::pair<std::unique_ptr<WorkerProcess>, bool>> returns_;
    std::vector<int> blockPages_;         // the page of each of blocks_
    std::shared_ptr<DocumentSource> document_;
    std::size_t expectedPages_ = 0;       // a document's page count, for the progress
};

}  // namespace nsocr
