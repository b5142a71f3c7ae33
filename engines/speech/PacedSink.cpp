#include "PacedSink.h"

#include <algorithm>

namespace speech {
namespace {
// A paced write plays in steps of this many milliseconds, so a halt cuts it
// off within one step.
constexpr int kStepMs = 5;
}

PacedSink::PacedSink(int sampleRate, double pace) : rate_(sampleRate), pace_(pace) {}

std::uint64_t PacedSink::epoch() const
{
    std::lock_guard lock(mutex_);
    return epoch_;
}

PacedSink::Clock::duration PacedSink::durationOf(std::size_t samples) const
{
    const double seconds = double(samples) / rate_ / pace_;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::size_t PacedSink::write(std::span<const std::int16_t> samples, std::uint64_t epoch)
{
    std::unique_lock lock(mutex_);
    if (!current(epoch))
        return 0;
    if (pace_ == 0) {
        record(samples);
        notifySinkProbe(SinkEvent::Written, samples.size());
        return samples.size();
    }
    const std::size_t step = std::max<std::size_t>(1, std::size_t(rate_) * kStepMs / 1000);
    std::size_t taken = 0;
    writing_ = true;
    while (taken < samples.size() && current(epoch)) {
        const auto piece = samples.subspan(taken, std::min(step, samples.size() - taken));
        record(piece);
        notifySinkProbe(SinkEvent::Written, piece.size());
        taken += piece.size();
        // The piece is heard until its duration has passed; a halt cuts it short.
        wake_.wait_for(lock, durationOf(piece.size()), [&] { return !current(epoch); });
    }
    writing_ = false;
    if (!current(epoch))
        notifySinkProbe(SinkEvent::Silent);
    return taken;
}

bool PacedSink::drain(std::uint64_t epoch)
{
    std::lock_guard lock(mutex_);
    return current(epoch);  // nothing is buffered beyond the write in progress
}

void PacedSink::halt()
{
    ++epoch_;
    if (!writing_)
        notifySinkProbe(SinkEvent::Silent);
    wake_.notify_all();
}

void PacedSink::pause()
{
    std::lock_guard lock(mutex_);
    paused_ = true;
    halt();
}

void PacedSink::resume()
{
    std::lock_guard lock(mutex_);
    paused_ = false;
}

void PacedSink::flush()
{
    std::lock_guard lock(mutex_);
    halt();
}

}  // namespace speech
