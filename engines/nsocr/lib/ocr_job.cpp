#include "ocr_job.h"

#include "document_source.h"
#include "layer_merge.h"
#include "page_order.h"
#include "text.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace nsocr {
namespace {

using namespace std::chrono_literals;

// How long a worker gets to confirm a cancel before it is killed. Tesseract does not look at
// its cancel flag during page layout, which can take a second or more.
constexpr auto kCancelGrace = 100ms;
constexpr auto kStartTimeout = 60s;
// How long a worker whose reading is no longer needed gets to confirm its cancel: killing it
// would start a new worker, which loads its data beside the reading that is still going on.
constexpr auto kDropGrace = 2s;
constexpr auto kPollSlice = 20ms;

std::vector<std::uint8_t> pixelBytes(PIX* pix)
{
    const auto w = static_cast<std::size_t>(pixGetWidth(pix));
    const auto h = static_cast<std::size_t>(pixGetHeight(pix));
    const l_int32 wpl = pixGetWpl(pix);
    std::vector<std::uint8_t> out(w * h);
    const l_uint32* data = pixGetData(pix);
    std::uint8_t* dst = out.data();
    for (std::size_t y = 0; y < h; ++y) {
        const l_uint32* line = data + y * wpl;
        for (std::size_t x = 0; x < w; ++x)
            *dst++ = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
    }
    return out;
}

}  // namespace

int errorOfCurrentException()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return NSOCR_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return NSOCR_ERROR_INTERNAL;
    }
}

OcrJob::OcrJob(Pages pages, bool open)
    : pages_(std::move(pages)), open_(open), claimed_(pages_.size(), 0), finished_(pages_.size(), 0),
      pageProgress_(pages_.size(), 0), pageBlocks_(pages_.size()), facts_(pages_.size())
{
    if (open || pages_.size() < 2)
        return;
    std::vector<std::uint64_t> ink;
    for (const auto& p : pages_)
        ink.push_back(inkOf(p.get()));
    order_ = mostWorkFirst(ink);
}

OcrJob::OcrJob(std::shared_ptr<DocumentSource> document) : open_(true), document_(std::move(document))
{
    sizeForDocument(static_cast<std::size_t>(document_->pageCount()));
}

void OcrJob::run(WorkerPool& pool)
{
    int result = NSOCR_ERROR_INTERNAL;
    try {
        result = execute(pool);
    } catch (...) {
        result = errorOfCurrentException();
    }
    finish(result);
    returnWorkers(pool);
}

void OcrJob::giveBack(std::unique_ptr<WorkerProcess> worker, bool healthy)
{
    if (!worker)
        return;
    if (!healthy)
        worker->terminate();  // stops at once; reaped and replaced by the pool later
    std::lock_guard lock(mutex_);
    returns_.emplace_back(std::move(worker), healthy);
}

void OcrJob::returnWorkers(WorkerPool& pool)
{
    std::vector<std::pair<std::unique_ptr<WorkerProcess>, bool>> returns;
    {
        std::lock_guard lock(mutex_);
        returns.swap(returns_);
    }
    for (auto& [worker, healthy] : returns)
        pool.put(std::move(worker), healthy);
}

int OcrJob::execute(WorkerPool& pool)
{
    int lanes = pool.size();
    bool split = false;
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            split = lanes > 1 && pages_.size() == 1;
            lanes = std::min(lanes, static_cast<int>(pages_.size()));
        }
    }
    {
        std::lock_guard lock(mutex_);
        returns_.reserve(static_cast<std::size_t>(std::max(lanes, split ? 2 : 1)));  // giveBack cannot fail then
    }
    if (split)
        return executeSplit(pool);
    std::vector<std::thread> extra;
    if (document_)
        extra.emplace_back([this, lanes] { feedDocument(static_cast<std::size_t>(lanes) + 1); });
    for (int i = 1; i < lanes; ++i) {
        try {
            extra.emplace_back([this, &pool] { runLane(pool, false); });
        } catch (const std::system_error&) {
            break;  // fewer lanes share the same pages
        }
    }
    runLane(pool, true);
    for (auto& t : extra)
        t.join();
    std::lock_guard lock(mutex_);
    return cancelRequested() ? NSOCR_ERROR_CANCELLED : firstError_;
}

// One worker recognising pages until none is left. The first lane always gets a worker; the
// others only when the pool has one to spare.
void OcrJob::runLane(WorkerPool& pool, bool first)
{
    Lane lane;
    int rc = 0;
    try {
        rc = acquire(pool, lane, first);
    } catch (...) {
        rc = errorOfCurrentException();
        lane.healthy = false;
    }
    if (rc == 0) {
        serve(pool, lane);
        return;
    }
    if (first || rc != NSOCR_ERROR_CANCELLED)
        fail(rc);
    giveBack(std::move(lane.worker), lane.healthy);
}

// Recognises pages on the lane's worker (if it got one) until none is left, then gives it back.
void OcrJob::serve(WorkerPool& pool, Lane& lane)
{
    try {
        std::size_t page = 0;
        int role = -1;
        while (lane.worker && claimPage(page, role)) {
            if (role >= 0) {
                serveTail(pool, lane, page, role);  // the job's last page: nothing comes after it
                break;
            }
            if (const int prc = recognise(pool, lane, page); prc != 0) {
                if (prc == NSOCR_ERROR_WORKER_DIED && pageLost(pool, lane, page))
                    continue;
                fail(prc);
                break;
            }
            pageDone(page);
        }
    } catch (...) {
        fail(errorOfCurrentException());
        lane.healthy = false;
    }
    giveBack(std::move(lane.worker), lane.healthy);
}

// A document's page its worker ended on costs that page, not the document: it is marked
// unreadable and the lane goes on with a new worker. False when the job must fail instead.
bool OcrJob::pageLost(WorkerPool& pool, Lane& lane, std::size_t page)
{
    if (!document_ || stopRequested())
        return false;
    pageDone(page, true);
    return replaceWorker(pool, lane) == 0;
}

// The lane's worker ended: it goes back as unhealthy and a new one, ready, takes its place.
int OcrJob::replaceWorker(WorkerPool& pool, Lane& lane)
{
    pool.put(std::move(lane.worker), false);
    lane.healthy = true;
    lane.worker = pool.take(true);
    if (!lane.worker)
        return NSOCR_ERROR_WORKER_START;
    lane.mayRetry = false;
    const int rc = lane.worker->waitReady(kStartTimeout, [this] { return stopRequested(); });
    if (rc != 0)
        lane.healthy = rc == NSOCR_ERROR_CANCELLED;
    return rc;
}

int OcrJob::acquire(WorkerPool& pool, Lane& lane, bool first)
{
    lane.worker = pool.take(first);
    if (!lane.worker)
        return first ? NSOCR_ERROR_WORKER_START : 0;
    lane.mayRetry = lane.worker->ready();
    const int rc = lane.worker->waitReady(kStartTimeout, [this] { return stopRequested(); });
    // A worker still loading when the job was stopped stays usable for the next one.
    lane.healthy = rc == 0 || rc == NSOCR_ERROR_CANCELLED;
    if (rc != 0) {
        pool.put(std::move(lane.worker), lane.healthy);
        lane.healthy = true;
    }
    return rc;
}

int OcrJob::recognise(WorkerPool& pool, Lane& lane, std::size_t page)
{
    bool heard = false;
    int rc = attempt(pool, lane, page, heard);
    if (rc == NSOCR_ERROR_WORKER_DIED && !heard && lane.mayRetry && !laneStopped(lane)) {
        // A kept worker that died while idle (and was not yet seen to have ended) fails
        // before it answers: the page goes to a new one.
        if (const int wrc = replaceWorker(pool, lane); wrc != 0)
            return wrc;
        rc = attempt(pool, lane, page, heard);
    }
    lane.mayRetry = false;
    return rc;
}

// Sends one page as a job of its own to the lane's worker and reads the answers back.
int OcrJob::attempt(WorkerPool& pool, Lane& lane, std::size_t page, bool& heard)
{
    const std::uint32_t id = pool.nextJobId();
    int rc = sendPage(lane, id, page);
    if (rc == 0)
        rc = collect(lane, id, page, heard);
    return rc;
}

int OcrJob::sendPage(Lane& lane, std::uint32_t id, std::size_t page)
{
    if (stopRequested())
        return NSOCR_ERROR_CANCELLED;
    PIX* pix = nullptr;
    {
        std::lock_guard lock(mutex_);
        pix = pages_[page].get();  // stays until pageDone(page), which only this lane calls
    }
    proto::PageMsg msg;
    msg.job = id;
    msg.index = 0;
    msg.count = 1;
    msg.width = static_cast<std::uint32_t>(pixGetWidth(pix));
    msg.height = static_cast<std::uint32_t>(pixGetHeight(pix));
    msg.ppi = static_cast<std::uint32_t>(std::max(0, pixGetXRes(pix)));
    msg.turn = lane.turn;
    const auto header = proto::encodePageHeader(msg);
    const auto pixels = pixelBytes(pix);
    auto abort = [this] { return stopRequested(); };
    if (!lane.worker->send(header.data(), header.size(), abort) ||
        !lane.worker->send(pixels.data(), pixels.size(), abort)) {
        lane.healthy = false;  // a frame cut off leaves the stream unusable
        return stopRequested() ? NSOCR_ERROR_CANCELLED : NSOCR_ERROR_WORKER_DIED;
    }
    return 0;
}

int OcrJob::collect(Lane& lane, std::uint32_t id, std::size_t page, bool& heard)
{
    WorkerProcess& worker = *lane.worker;
    bool cancelSent = false, stopSeen = false;
    WorkerProcess::Clock::time_point killAt{};
    for (;;) {
        // A stopped job gives the worker a moment to confirm; a reading no longer needed (its
        // lane dropped) may take longer, but not beyond the reading that replaced it.
        const bool stop = stopRequested();
        if ((stop && !stopSeen) || (!cancelSent && dropped(lane))) {
            const auto now = WorkerProcess::Clock::now();
            if (!cancelSent) {
                const auto frame = proto::encodeCancel(id);
                worker.send(frame.data(), frame.size());
                cancelSent = true;
                killAt = now + kDropGrace;
            }
            if (stop) {
                stopSeen = true;
                killAt = std::min(killAt, now + (cancelNow_.load() ? 0ms : kCancelGrace));
            }
        }
        if (cancelSent && (cancelNow_.load() || WorkerProcess::Clock::now() >= killAt ||
                           (!stopSeen && deciderDone_.load()))) {
            lane.healthy = false;
            return NSOCR_ERROR_CANCELLED;
        }
        proto::Frame frame;
        switch (worker.read(frame, kPollSlice)) {
        case WorkerProcess::ReadStatus::Timeout:
            continue;
        case WorkerProcess::ReadStatus::Closed:
        case WorkerProcess::ReadStatus::Malformed:
            lane.healthy = false;
            return stopRequested() ? NSOCR_ERROR_CANCELLED : NSOCR_ERROR_WORKER_DIED;
        case WorkerProcess::ReadStatus::Frame:
            break;
        }
        heard = true;
        int result = 0;
        if (handleFrame(frame, lane, id, page, result))
            return stopRequested() ? NSOCR_ERROR_CANCELLED : result;
    }
}

// True when the frame ended the page's job, with its result in `result`.
bool OcrJob::handleFrame(const proto::Frame& frame, const Lane& lane, std::uint32_t id, std::size_t page,
                         int& result)
{
    if (auto v = proto::parseJobValue(frame); v && v->job == id) {
        if (frame.type == proto::Type::JobEnd) {
            result = static_cast<int>(v->value);
            return true;
        }
        setPageProgress(page, static_cast<int>(std::min<std::uint32_t>(v->value, 100)));
    } else if (auto f = proto::parsePageFacts(frame); f && f->job == id) {
        // The worker gets one page at a time, so its page index is always 0; this is `page`.
        std::lock_guard lock(mutex_);
        auto& facts = lane.role < 0 ? facts_[page] : splitFacts_[lane.role];
        facts = *f;
        facts.index = static_cast<std::uint32_t>(page);
    } else if (auto b = proto::parseBlock(frame); b && b->job == id) {
        Block block{utf8ToUtf16(b->block.text), static_cast<int>(b->block.heading), static_cast<int>(b->block.kind)};
        std::lock_guard lock(mutex_);
        (lane.role < 0 ? pageBlocks_[page] : splitBlocks_[lane.role]).push_back(std::move(block));
    } else if (auto o = proto::parseOrientation(frame); o && o->job == id && lane.role == kDecider) {
        splitTurn_.store(o->fraktur ? kFraktur : static_cast<int>(o->quarters));
    }
    return false;
}

// The first page not in `taken` from the preferred page on, then from the start; the
// vector's size when there is none.
std::size_t OcrJob::nextFromPreferred(const std::vector<char>& taken) const
{
    const std::size_t n = taken.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t page = (preferred_ + i) % n;
        if (!taken[page])
            return page;
    }
    return n;
}

// The first page of the job's own order not in `taken`, else as nextFromPreferred.
std::size_t OcrJob::nextPage(const std::vector<char>& taken) const
{
    for (std::size_t page : order_)
        if (!taken[page])
            return page;
    return nextFromPreferred(taken);
}

// The next page for a lane: a waiting picture no lane has taken, the one with most ink first
// in a job over pages it holds in full, else from the preferred page on. Waits while the job
// is open and every page it has is taken. `role`: the lane's part in a shared last page
// (kReader, kDecider), -1 for a page of its own.
bool OcrJob::claimPage(std::size_t& page, int& role)
{
    std::unique_lock lock(mutex_);
    auto findPage = [&] {
        std::vector<char> taken(pages_.size());
        for (std::size_t i = 0; i < pages_.size(); ++i)
            taken[i] = claimed_[i] || !pages_[i];  // no picture: done already, or not rendered yet
        page = nextPage(taken);
        return page < pages_.size();
    };
    changed_.wait(lock, [&] { return stopRequested() || findPage() || !open_; });
    role = -1;
    if (stopRequested())
        return false;
    if (page >= pages_.size()) {
        if (tailPage_ == kNoTail || tailDecided_)
            return false;
        tailDecided_ = true;
        ++tailParts_;
        page = tailPage_;
        role = kDecider;
        return true;
    }
    claimed_[page] = 1;
    if (shareTail(page)) {
        tailPage_ = page;
        ++tailParts_;
        role = kReader;
    }
    return true;
}

void OcrJob::pageDone(std::size_t page, bool unreadable)
{
    {
        std::lock_guard lock(mutex_);
        pages_[page].reset();  // the worker is done with it; no retry needs it any more
        pageProgress_[page] = 100;
        if (unreadable) {
            pageBlocks_[page].clear();
            facts_[page] = textFacts(page, true, true);
        }
        keepLayerLines(page);
        markFinished(page);
    }
    changed_.notify_all();  // a document's feeder may render the next page
}

void OcrJob::setPageProgress(std::size_t page, int percent)
{
    std::lock_guard lock(mutex_);
    pageProgress_[page] = std::max(pageProgress_[page], percent);
    long sum = 0;
    for (int p : pageProgress_)
        sum += p;
    const auto pages = std::max(pageProgress_.size(), expectedPages_);
    const int whole = static_cast<int>(sum / static_cast<long>(pages));
    if (whole > progress_.load())  // pages added to an open job may lower the quotient
        progress_.store(whole);
}

void OcrJob::addPage(PixPtr page, std::vector<std::u16string> layer)
{
    {
        std::lock_guard lock(mutex_);
        if (!layer.empty())
            layers_[pages_.size()] = std::move(layer);
        pages_.push_back(std::move(page));
        claimed_.push_back(0);
        finished_.push_back(0);
        pageProgress_.push_back(0);
        pageBlocks_.emplace_back();
        facts_.emplace_back();
    }
    changed_.notify_all();
}

void OcrJob::close()
{
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    changed_.notify_all();
}

std::size_t OcrJob::pageCount() const
{
    std::lock_guard lock(mutex_);
    return pages_.size();
}

void OcrJob::fail(int rc)
{
    {
        std::lock_guard lock(mutex_);
        if (firstError_ == 0)
            firstError_ = rc;
        failed_.store(true);  // the other lanes stop their pages
    }
    changed_.notify_all();
}

// Under the lock: the text-layer lines of a recognised page that recognition did not read.
void OcrJob::keepLayerLines(std::size_t page)
{
    const auto it = layers_.find(page);
    if (it == layers_.end())
        return;
    std::vector<Block>& blocks = pageBlocks_[page];
    // A transfer code found on the page stays its last block, and its payload is no text read.
    const bool code = !blocks.empty() && blocks.back().kind == NSOCR_BLOCK_TRANSFER;
    std::vector<std::u16string> recognised = textsOf(blocks);
    if (code)
        recognised.pop_back();
    std::vector<std::u16string> kept = layerLinesNotRecognised(recognised, it->second);
    layers_.erase(it);
    if (kept.empty() || (facts_[page].flags & kFactUnreadable))
        return;
    facts_[page].flags &= ~static_cast<std::uint32_t>(NSOCR_PAGE_NO_TEXT);
    auto at = code ? std::prev(blocks.end()) : blocks.end();
    for (auto& line : kept)
        at = std::next(blocks.insert(at, Block{std::move(line)}));
}

// Each page keeps its own blocks (its text, never its picture), so a page's result can be
// asked for while the job runs and after it.
void OcrJob::finish(int result)
{
    {
        std::lock_guard lock(mutex_);
        if (result == 0) {
            for (std::size_t p = 0; p < pageBlocks_.size(); ++p)
                for (const auto& b : pageBlocks_[p]) {
                    blocks_.push_back(b);
                    blockPages_.push_back(static_cast<int>(p));
                }
            progress_.store(100);
        }
        layers_.clear();
        pages_.clear();
        result_.store(result);
    }
    changed_.notify_all();
}

bool OcrJob::pageFinished(std::size_t page) const
{
    std::lock_guard lock(mutex_);
    return page < finished_.size() && finished_[page];
}

// A page's result is there; the first time, it joins the pages in the order they were done.
void OcrJob::markFinished(std::size_t page)
{
    if (!finished_[page])
        doneOrder_.push_back(page);
    finished_[page] = 1;
}

bool OcrJob::donePage(std::size_t n, std::size_t& page) const
{
    std::lock_guard lock(mutex_);
    if (n >= doneOrder_.size())
        return false;
    page = doneOrder_[n];
    return true;
}

bool OcrJob::pageResult(std::size_t page, std::vector<Block>& blocks, proto::PageFactsMsg& facts) const
{
    std::lock_guard lock(mutex_);
    if (page >= finished_.size() || !finished_[page])
        return false;
    blocks = pageBlocks_[page];
    facts = facts_[page];
    return true;
}

std::size_t OcrJob::knownPages() const
{
    std::lock_guard lock(mutex_);
    return std::max(finished_.size(), expectedPages_);
}

void OcrJob::prefer(std::size_t page)
{
    {
        std::lock_guard lock(mutex_);
        preferred_ = page;
        order_.clear();  // the reader went there: from that page on
        urgent_ = page < fetched_.size() && !fetched_[page];
    }
    changed_.notify_all();
}

void OcrJob::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished(); });
}

void OcrJob::cancel(bool now)
{
    {
        std::lock_guard lock(mutex_);
        if (now)
            cancelNow_.store(true);
        cancel_.store(true);
    }
    changed_.notify_all();
}

std::vector<proto::PageFactsMsg> OcrJob::pageFacts() const
{
    std::lock_guard lock(mutex_);
    return result_.load() == 0 ? facts_ : std::vector<proto::PageFactsMsg>{};
}

std::vector<Block> OcrJob::blocks() const
{
    std::lock_guard lock(mutex_);
    return result_.load() == 0 ? blocks_ : std::vector<Block>{};
}

std::vector<int> OcrJob::blockPages() const
{
    std::lock_guard lock(mutex_);
    return result_.load() == 0 ? blockPages_ : std::vector<int>{};
}

}  // namespace nsocr
