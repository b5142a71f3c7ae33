// One recognition job: the grey copies of the image's pages, handed to the worker on a thread
// of the job's own, which also reads progress and blocks back. Queries and cancel are safe
// from any thread while the job runs.
#pragma once

#include "nsocr.h"
#include "page.h"
#include "worker_process.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nsocr {

// The kept worker between jobs. A job takes it for its run and puts it back if it is still
// healthy; a job that finds none starts a new one.
class WorkerSlot {
public:
    std::unique_ptr<WorkerProcess> take();
    void put(std::unique_ptr<WorkerProcess> worker);

private:
    std::mutex mutex_;
    std::unique_ptr<WorkerProcess> worker_;
};

class OcrJob {
public:
    OcrJob(std::uint32_t id, Pages pages) : id_(id), pages_(std::move(pages)) {}

    void run(WorkerSlot& slot);  // on the job's thread; ends the job

    int result() const { return result_.load(); }  // NSOCR_ERROR_PENDING while running
    int progress() const { return progress_.load(); }
    bool finished() const { return result() != NSOCR_ERROR_PENDING; }
    void wait();
    // Asks the job to stop. `now`: kill the worker at once instead of giving it a moment to
    // confirm (used when the engine shuts down).
    void cancel(bool now = false);
    // The blocks of a job that ended with result 0, in order; empty otherwise.
    std::vector<std::u16string> blocks() const;

private:
    int execute(WorkerSlot& slot);
    std::unique_ptr<WorkerProcess> startWorker(int& rc);
    int runOn(std::unique_ptr<WorkerProcess> worker, WorkerSlot& slot);
    int sendPages(WorkerProcess& worker, bool& sentAny);
    int collect(WorkerProcess& worker, bool& healthy);
    bool handleFrame(const proto::Frame& frame, int& result);
    void finish(int result);
    bool cancelRequested() const { return cancel_.load(); }

    const std::uint32_t id_;
    Pages pages_;
    std::atomic<int> result_{NSOCR_ERROR_PENDING};
    std::atomic<int> progress_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> cancelNow_{false};
    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::u16string> blocks_;
    bool heardFromWorker_ = false;  // job thread only
};

}  // namespace nsocr
