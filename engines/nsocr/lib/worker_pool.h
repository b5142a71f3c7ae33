// The kept recognition workers: up to `size` processes, at most one per core by default. A job
// takes the workers it can use and gives them back; a worker that died or had to be killed is
// replaced by a newly started one at once, so the next job finds the pool full again.
// Thread-safe.
#pragma once

#include "worker_process.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace nsocr {

// Workers the pool holds unless told otherwise: one per core this process may run on, at most
// kMaxDefaultWorkers (each worker holds its own copy of the language data, about 130 MB).
inline constexpr int kMaxDefaultWorkers = 4;
int coreCount();
int defaultWorkerCount();

class WorkerPool {
public:
    explicit WorkerPool(int size) : size_(size < 1 ? 1 : size) {}
    ~WorkerPool();  // ends the idle workers; those out with a job end with it

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts every worker and waits until all have loaded their data: 0, or the error of the
    // first that failed (the pool is then empty).
    int fill(std::chrono::milliseconds timeout);

    int size() const;
    // Takes effect for the next job: surplus idle workers end now, missing ones start now.
    void resize(int size);

    // An idle worker (possibly still loading its data: call waitReady), or a new one when
    // the pool has room. nullptr when every worker is out, unless `evenIfFull`.
    std::unique_ptr<WorkerProcess> take(bool evenIfFull = false);
    // Gives a worker back. One that is not `healthy` is killed and a new one started.
    void put(std::unique_ptr<WorkerProcess> worker, bool healthy);

    // Job ids for the messages to the workers: rising, never reused, so a worker can tell
    // a new job from a late message of an ended one.
    std::uint32_t nextJobId() { return ++lastJobId_; }

private:
    void topUpLocked();

    mutable std::mutex mutex_;
    int size_;
    int out_ = 0;  // workers taken and not yet given back
    std::vector<std::unique_ptr<WorkerProcess>> idle_;
    std::atomic<std::uint32_t> lastJobId_{0};
};

}  // namespace nsocr
