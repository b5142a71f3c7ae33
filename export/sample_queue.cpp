#include "sample_queue.h"

namespace audiobook {

bool SampleQueue::push(std::span<const std::int16_t> samples)
{
    std::unique_lock lock(mutex_);
    // A block larger than the whole queue still goes in, alone.
    changed_.wait(lock, [&] { return stopped_ || queued_ == 0 || queued_ + samples.size() <= capacity_; });
    if (stopped_)
        return false;
    blocks_.emplace_back(samples.begin(), samples.end());
    queued_ += samples.size();
    changed_.notify_all();
    return true;
}

void SampleQueue::finish()
{
    const std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

bool SampleQueue::pop(std::vector<std::int16_t>& block)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || finished_ || !blocks_.empty(); });
    if (stopped_ || blocks_.empty())
        return false;
    block = std::move(blocks_.front());
    blocks_.pop_front();
    queued_ -= block.size();
    // The producer is woken once the queue is half empty, not for every block taken: it then
    // fills the queue again in one go instead of waking once a block.
    if (queued_ <= capacity_ / 2)
        changed_.notify_all();
    return true;
}

void SampleQueue::stop()
{
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    blocks_.clear();
    queued_ = 0;
    changed_.notify_all();
}

}  // namespace audiobook
