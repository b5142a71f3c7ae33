// A sink without a device: it takes samples at a multiple of real time and
// hands them to record(). Pace 0 takes them as fast as they come.
#pragma once

#include "AudioSink.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace speech {

class PacedSink : public AudioSink {
public:
    PacedSink(int sampleRate, double pace);

    std::uint64_t epoch() const override;
    std::size_t write(std::span<const std::int16_t> samples, std::uint64_t epoch) override;
    bool drain(std::uint64_t epoch) override;
    void pause() override;
    void resume() override;
    void flush() override;
    std::string failure() const override { return {}; }

protected:
    // Receives the samples as they are played; called by the player thread.
    virtual void record(std::span<const std::int16_t> samples) = 0;

private:
    using Clock = std::chrono::steady_clock;

    void halt();
    bool current(std::uint64_t epoch) const { return epoch == epoch_ && !paused_; }
    Clock::duration durationOf(std::size_t samples) const;

    const int rate_;
    const double pace_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t epoch_ = 0;
    bool paused_ = false;
    bool writing_ = false;
};

}  // namespace speech
