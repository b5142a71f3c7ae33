// Speech samples handed from the thread that synthesises them to the thread that encodes
// them: a bounded first-in first-out queue for one producer and one consumer. Bounded, so
// that a fast voice never holds more than a few seconds of audio in memory while the encoder
// catches up. Plain C++ (no Qt): it runs in the export helper process.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace audiobook {

class SampleQueue {
public:
    explicit SampleQueue(std::size_t capacitySamples) : capacity_(capacitySamples) {}

    // Producer: appends a copy of the samples, waiting while the queue is full. False when
    // the consumer has stopped: nothing more will be taken.
    bool push(std::span<const std::int16_t> samples);
    // Producer: no more samples will come.
    void finish();

    // Consumer: the next block, waiting for one. False once the producer has finished and
    // everything was taken, or after stop().
    bool pop(std::vector<std::int16_t>& block);
    // Consumer: takes nothing more; a waiting or later push returns false.
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::int16_t>> blocks_;
    std::size_t queued_ = 0;  // samples in blocks_
    std::size_t capacity_;
    bool finished_ = false;
    bool stopped_ = false;
};

}  // namespace audiobook
