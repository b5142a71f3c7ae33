// The null sink of a private PulseAudio server as a listener hears it: its monitor is read
// on a thread in 5 ms pieces, each stamped as it arrives, loudness and samples kept. The
// reading's own delay (a few ms) is in every figure taken from it.
#pragma once

#include <QThread>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace monitor {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 22050;
constexpr int kPiece = kRate / 200;  // 5 ms
constexpr double kLoud = 500.0;      // RMS of a piece that carries speech
constexpr auto kSilence = std::chrono::milliseconds(300);  // this long without sound: silent

// The monitor of the null sink, read on a thread; every piece keeps its arrival time,
// whether it was loud, and its samples.
class Listener {
public:
    explicit Listener(const std::string& server)
    {
        const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = kPiece * 2;
        int error = 0;
        pa_ = pa_simple_new(server.c_str(), "pagevox_bench", PA_STREAM_RECORD, "auto_null.monitor", "listen", &format,
                            nullptr, &attr, &error);
        if (!pa_) {
            std::fprintf(stderr, "cannot record: %s\n", pa_strerror(error));
            std::exit(1);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Listener()
    {
        stop_ = true;
        thread_.join();
        pa_simple_free(pa_);
    }

    // Milliseconds from `key` to the first loud piece after it; -1 if none within 5 s.
    double firstSound(Clock::time_point key)
    {
        return waitFor(key, [&](std::size_t i) { return pieces_[i].loud; });
    }

    // Milliseconds from `key` to the end of the last loud piece before kSilence of
    // silence; 0 if it was silent at once.
    double silence(Clock::time_point key)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            QThread::msleep(20);
            std::lock_guard lock(mutex_);
            Clock::time_point lastLoud = key;
            bool quiet = false;
            for (const Piece& p : pieces_) {
                if (p.at < key)
                    continue;
                if (p.loud)
                    lastLoud = p.at;
                else if (p.at - lastLoud >= kSilence) {
                    quiet = true;
                    break;
                }
            }
            if (quiet)
                return std::chrono::duration<double, std::milli>(lastLoud - key).count();
            if (Clock::now() > deadline)
                return -1;
        }
    }

    // For a change in the middle of speech: milliseconds from `key` to the first gap of at
    // least `gap` (the old speech cut off), and to the first sound after it.
    std::pair<double, double> cutAndNewSound(Clock::time_point key, std::chrono::milliseconds gap)
    {
        QThread::msleep(1500);
        std::lock_guard lock(mutex_);
        Clock::time_point quietSince{};
        double cut = -1;
        for (const Piece& p : pieces_) {
            if (p.at < key)
                continue;
            if (cut < 0) {
                if (p.loud)
                    quietSince = {};
                else if (quietSince == Clock::time_point{})
                    quietSince = p.at;
                else if (p.at - quietSince >= gap)
                    cut = std::chrono::duration<double, std::milli>(quietSince - key).count();
            } else if (p.loud) {
                return {std::max(0.0, cut), std::chrono::duration<double, std::milli>(p.at - key).count()};
            }
        }
        return {cut, -1};
    }

    // The longest silent stretch inside speech recorded since `from`, in ms.
    double longestGap(Clock::time_point from)
    {
        std::lock_guard lock(mutex_);
        Clock::time_point quietSince{};
        bool spoke = false;
        double longest = 0;
        for (const Piece& p : pieces_) {
            if (p.at < from)
                continue;
            if (p.loud) {
                if (spoke && quietSince != Clock::time_point{})
                    longest = std::max(longest, std::chrono::duration<double, std::milli>(p.at - quietSince).count());
                spoke = true;
                quietSince = {};
            } else if (quietSince == Clock::time_point{}) {
                quietSince = p.at;
            }
        }
        return longest;
    }

    struct Match {
        std::size_t index;  // of the needle's first sample in the recording
        bool exact;
    };

    // Where `needle` (samples a sink wrote) is in the recording, searched from the piece
    // before the first one that arrived at or after `from`. An exact match is taken;
    // failing that (a server that alters samples on the way), the closest stretch whose
    // difference carries less than 5 % of the needle's energy.
    std::optional<Match> find(std::span<const std::int16_t> needle, Clock::time_point from)
    {
        std::lock_guard lock(mutex_);
        std::size_t begin = 0;
        for (std::size_t i = 0; i < pieces_.size(); ++i)
            if (pieces_[i].at >= from) {
                begin = i > 0 ? pieces_[i - 1].end - kPiece : 0;
                break;
            }
        if (needle.empty() || samples_.size() < begin + needle.size())
            return std::nullopt;
        const auto first = samples_.begin() + std::ptrdiff_t(begin);
        const auto exact = std::search(first, samples_.end(), needle.begin(), needle.end());
        if (exact != samples_.end())
            return Match{std::size_t(exact - samples_.begin()), true};
        double energy = 0;
        for (std::int16_t s : needle)
            energy += double(s) * s;
        std::optional<Match> best;
        double bestError = 0.05 * energy;
        for (std::size_t at = begin; at + needle.size() <= samples_.size(); ++at) {
            double error = 0;
            for (std::size_t k = 0; k < needle.size() && error < bestError; ++k) {
                const double d = double(samples_[at + k]) - needle[k];
                error += d * d;
            }
            if (error < bestError) {
                bestError = error;
                best = Match{at, false};
            }
        }
        return best;
    }

    // When the piece holding the recording's sample `index` arrived.
    std::optional<Clock::time_point> arrival(std::size_t index)
    {
        std::lock_guard lock(mutex_);
        const auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), index,
                                            [](std::size_t i, const Piece& p) { return i < p.end; });
        if (piece == pieces_.end())
            return std::nullopt;
        return piece->at;
    }

private:
    struct Piece {
        Clock::time_point at;
        bool loud;
        std::size_t end;  // index after its last sample in samples_
    };

    double waitFor(Clock::time_point key, const std::function<bool(std::size_t)>& match)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                for (std::size_t i = 0; i < pieces_.size(); ++i)
                    if (pieces_[i].at >= key && match(i))
                        return std::chrono::duration<double, std::milli>(pieces_[i].at - key).count();
            }
            QThread::msleep(5);
        }
        return -1;
    }

    void run()
    {
        std::int16_t buffer[kPiece];
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(pa_, buffer, sizeof buffer, &error) < 0)
                return;
            double sum = 0;
            for (std::int16_t s : buffer)
                sum += double(s) * s;
            const bool loud = std::sqrt(sum / kPiece) > kLoud;
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), std::begin(buffer), std::end(buffer));
            pieces_.push_back({Clock::now(), loud, samples_.size()});
        }
    }

    pa_simple* pa_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Piece> pieces_;
    std::vector<std::int16_t> samples_;
};

}  // namespace monitor
