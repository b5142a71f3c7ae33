#include "worker_pool.h"

#include "nsocr.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace nsocr {

int coreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1u, std::thread::hardware_concurrency());
}

int defaultWorkerCount()
{
    return std::clamp(coreCount(), 1, kMaxDefaultWorkers);
}

WorkerPool::~WorkerPool()
{
    std::vector<std::unique_ptr<WorkerProcess>> idle;
    {
        std::lock_guard lock(mutex_);
        idle.swap(idle_);
    }
    // Each destructor closes the socket first, so all workers see their end together.
    idle.clear();
}

int WorkerPool::fill(std::chrono::milliseconds timeout)
{
    std::vector<std::unique_ptr<WorkerProcess>> starting;
    int want = 0;
    {
        std::lock_guard lock(mutex_);
        want = size_ - out_ - static_cast<int>(idle_.size());
    }
    for (int i = 0; i < want; ++i) {
        auto w = WorkerProcess::start();
        if (!w)
            return NSOCR_ERROR_WORKER_START;
        starting.push_back(std::move(w));
    }
    // They load in parallel; waiting for each in turn costs no more than the slowest.
    for (auto& w : starting)
        if (const int rc = w->waitReady(timeout); rc != 0) {
            for (auto& k : starting)
                k->kill();
            return rc;
        }
    std::lock_guard lock(mutex_);
    for (auto& w : starting)
        idle_.push_back(std::move(w));
    return 0;
}

int WorkerPool::size() const
{
    std::lock_guard lock(mutex_);
    return size_;
}

void WorkerPool::resize(int size)
{
    std::vector<std::unique_ptr<WorkerProcess>> surplus;
    {
        std::lock_guard lock(mutex_);
        size_ = std::max(1, size);
        while (!idle_.empty() && out_ + static_cast<int>(idle_.size()) > size_) {
            surplus.push_back(std::move(idle_.back()));
            idle_.pop_back();
        }
        topUpLocked();
    }
    surplus.clear();  // outside the lock: each takes a moment to end
}

std::unique_ptr<WorkerProcess> WorkerPool::take(bool evenIfFull)
{
    std::vector<std::unique_ptr<WorkerProcess>> dead;
    std::unique_ptr<WorkerProcess> w;
    {
        std::lock_guard lock(mutex_);
        // Workers that died while idle are reaped and replaced, whichever is taken.
        for (auto it = idle_.begin(); it != idle_.end();) {
            if ((*it)->exited()) {
                dead.push_back(std::move(*it));
                it = idle_.erase(it);
            } else {
                ++it;
            }
        }
        if (!idle_.empty()) {
            w = std::move(idle_.back());
            idle_.pop_back();
        }
        if (!w && (evenIfFull || out_ < size_))
            w = WorkerProcess::start();
        if (w)
            ++out_;
        topUpLocked();  // replaces the dead ones
    }
    return w;
}

void WorkerPool::put(std::unique_ptr<WorkerProcess> worker, bool healthy)
{
    if (!worker)
        return;
    if (!healthy)
        worker->kill();
    std::unique_ptr<WorkerProcess> surplus;
    {
        std::lock_guard lock(mutex_);
        --out_;
        if (healthy && out_ + static_cast<int>(idle_.size()) < size_)
            idle_.push_back(std::move(worker));
        else if (healthy)
            surplus = std::move(worker);
        topUpLocked();
    }
}

// Starts workers until the pool holds `size_` again. They load their data in the background;
// whoever takes one waits for it then.
void WorkerPool::topUpLocked()
{
    while (out_ + static_cast<int>(idle_.size()) < size_) {
        auto w = WorkerProcess::start();
        if (!w)
            return;  // tried again at the next take
        idle_.push_back(std::move(w));
    }
}

}  // namespace nsocr
