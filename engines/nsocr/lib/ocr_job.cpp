#include "ocr_job.h"

#include "text.h"

#include <algorithm>

namespace nsocr {
namespace {

using namespace std::chrono_literals;

// How long a worker gets to confirm a cancel before it is killed. Tesseract does not look at
// its cancel flag during page layout, which can take a second or more.
constexpr auto kCancelGrace = 100ms;
constexpr auto kStartTimeout = 60s;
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

std::unique_ptr<WorkerProcess> WorkerSlot::take()
{
    std::lock_guard lock(mutex_);
    return std::move(worker_);
}

void WorkerSlot::put(std::unique_ptr<WorkerProcess> worker)
{
    std::lock_guard lock(mutex_);
    worker_ = std::move(worker);
}

void OcrJob::run(WorkerSlot& slot)
{
    int result = NSOCR_ERROR_INTERNAL;
    try {
        result = execute(slot);
    } catch (const std::bad_alloc&) {
        result = NSOCR_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        result = NSOCR_ERROR_INTERNAL;
    }
    finish(result);
}

int OcrJob::execute(WorkerSlot& slot)
{
    std::unique_ptr<WorkerProcess> worker = slot.take();
    if (worker && worker->exited())
        worker.reset();
    if (worker) {
        const int rc = runOn(std::move(worker), slot);
        // A kept worker that died while idle (and was not yet seen to have ended) fails
        // before it answers: the job goes to a new one.
        if (rc != NSOCR_ERROR_WORKER_DIED || heardFromWorker_)
            return rc;
    }
    int rc = 0;
    worker = startWorker(rc);
    return worker ? runOn(std::move(worker), slot) : rc;
}

std::unique_ptr<WorkerProcess> OcrJob::startWorker(int& rc)
{
    auto worker = WorkerProcess::start();
    if (!worker) {
        rc = NSOCR_ERROR_WORKER_START;
        return nullptr;
    }
    rc = worker->waitReady(kStartTimeout, [this] { return cancelRequested(); });
    if (rc != 0) {
        worker->kill();
        return nullptr;
    }
    return worker;
}

// Sends the pages, reads the job's messages back, and keeps the worker if it is still usable.
int OcrJob::runOn(std::unique_ptr<WorkerProcess> worker, WorkerSlot& slot)
{
    bool sentAny = false;
    int rc = sendPages(*worker, sentAny);
    bool healthy = rc == 0 || (rc == NSOCR_ERROR_CANCELLED && !sentAny);
    if (rc == 0)
        rc = collect(*worker, healthy);
    if (healthy)
        slot.put(std::move(worker));
    else
        worker->kill();
    return rc;
}

int OcrJob::sendPages(WorkerProcess& worker, bool& sentAny)
{
    const auto count = static_cast<std::uint32_t>(pages_.size());
    auto abort = [this] { return cancelRequested(); };
    for (std::uint32_t i = 0; i < count; ++i) {
        if (cancelRequested())
            return sentAny ? 0 : NSOCR_ERROR_CANCELLED;  // a sent page needs the worker's confirmation
        PIX* pix = pages_[i].get();
        proto::PageMsg msg;
        msg.job = id_;
        msg.index = i;
        msg.count = count;
        msg.width = static_cast<std::uint32_t>(pixGetWidth(pix));
        msg.height = static_cast<std::uint32_t>(pixGetHeight(pix));
        msg.ppi = static_cast<std::uint32_t>(std::max(0, pixGetXRes(pix)));
        const auto header = proto::encodePageHeader(msg);
        const auto pixels = pixelBytes(pix);
        sentAny = true;
        if (!worker.send(header.data(), header.size(), abort) ||
            !worker.send(pixels.data(), pixels.size(), abort))
            return cancelRequested() ? NSOCR_ERROR_CANCELLED : NSOCR_ERROR_WORKER_DIED;
    }
    return 0;
}

int OcrJob::collect(WorkerProcess& worker, bool& healthy)
{
    bool cancelSent = false;
    WorkerProcess::Clock::time_point killAt{};
    for (;;) {
        if (cancelRequested() && !cancelSent) {
            const auto frame = proto::encodeCancel(id_);
            worker.send(frame.data(), frame.size());
            cancelSent = true;
            killAt = WorkerProcess::Clock::now() + (cancelNow_.load() ? 0ms : kCancelGrace);
        }
        if (cancelSent && (cancelNow_.load() || WorkerProcess::Clock::now() >= killAt)) {
            healthy = false;
            return NSOCR_ERROR_CANCELLED;
        }
        proto::Frame frame;
        switch (worker.read(frame, kPollSlice)) {
        case WorkerProcess::ReadStatus::Timeout:
            continue;
        case WorkerProcess::ReadStatus::Closed:
        case WorkerProcess::ReadStatus::Malformed:
            healthy = false;
            return cancelRequested() ? NSOCR_ERROR_CANCELLED : NSOCR_ERROR_WORKER_DIED;
        case WorkerProcess::ReadStatus::Frame:
            break;
        }
        int result = 0;
        if (handleFrame(frame, result))
            return cancelRequested() ? NSOCR_ERROR_CANCELLED : result;
    }
}

// True when the frame ended this job, with its result in `result`.
bool OcrJob::handleFrame(const proto::Frame& frame, int& result)
{
    if (!heardFromWorker_) {
        heardFromWorker_ = true;
        pages_.clear();  // the worker has them all; they were kept only for a retry
    }
    if (auto v = proto::parseJobValue(frame); v && v->job == id_) {
        if (frame.type == proto::Type::JobEnd) {
            result = static_cast<int>(v->value);
            return true;
        }
        const int p = static_cast<int>(std::min<std::uint32_t>(v->value, 100));
        int old = progress_.load();
        while (p > old && !progress_.compare_exchange_weak(old, p)) {
        }
    } else if (auto b = proto::parseBlock(frame); b && b->job == id_) {
        std::u16string text = utf8ToUtf16(b->text);
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(text));
    }
    return false;
}

void OcrJob::finish(int result)
{
    {
        std::lock_guard lock(mutex_);
        if (result != 0)
            blocks_.clear();
        else
            progress_.store(100);
        pages_.clear();
        result_.store(result);
    }
    done_.notify_all();
}

void OcrJob::wait()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished(); });
}

void OcrJob::cancel(bool now)
{
    if (now)
        cancelNow_.store(true);
    cancel_.store(true);
}

std::vector<std::u16string> OcrJob::blocks() const
{
    std::lock_guard lock(mutex_);
    return result_.load() == 0 ? blocks_ : std::vector<std::u16string>{};
}

}  // namespace nsocr
