// For the benches that time what follows the voice: the audio sink's probe stamps every piece of
// samples it takes with the time and the count taken before it, so that the moment a sentence's
// or word's first sample was handed to the sink can be looked up.
#pragma once

#include "AudioSink.h"
#include "TSpVoice.h"
#include "main.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace sinkprobe {

// Every piece the sink took: when, and how many samples it had taken before it. Written by the
// player thread alone, read by the GUI thread up to the published count.
struct Piece {
    qint64 ns;
    std::uint64_t before;
    std::size_t samples;
};
inline constexpr std::size_t kMaxPieces = std::size_t(1) << 21;  // > 2 hours of 5 ms pieces
inline QElapsedTimer clock;
inline std::unique_ptr<Piece[]> pieces;
inline std::atomic<std::size_t> pieceCount{0};
inline std::uint64_t written = 0;  // the player thread's count

inline void probe(speech::SinkEvent event, std::size_t samples)
{
    if (event != speech::SinkEvent::Written || samples == 0)
        return;
    const std::size_t i = pieceCount.load(std::memory_order_relaxed);
    if (i < kMaxPieces) {
        pieces[i] = {clock.nsecsElapsed(), written, samples};
        pieceCount.store(i + 1, std::memory_order_release);
    }
    written += samples;
}

// Starts the clock and stamping.
inline void install()
{
    pieces = std::make_unique<Piece[]>(kMaxPieces);
    clock.start();
    speech::setSinkProbe(probe);
}

// Nanoseconds since install, on the probe's clock.
inline qint64 now() { return clock.nsecsElapsed(); }

// Samples the sink has taken so far, as far as the GUI thread can see.
inline std::uint64_t writtenSoFar()
{
    const std::size_t n = pieceCount.load(std::memory_order_acquire);
    return n == 0 ? 0 : pieces[n - 1].before + pieces[n - 1].samples;
}

// When the sink took the sample with this index as the first of a piece (looking from piece
// `from` on); nullopt if no piece starts there (a sentence's first sample always starts one).
inline std::optional<qint64> pieceStartingAt(std::uint64_t sample, std::size_t from)
{
    const std::size_t n = pieceCount.load(std::memory_order_acquire);
    for (std::size_t i = from; i < n; ++i)
        if (pieces[i].before == sample)
            return pieces[i].ns;
    return std::nullopt;
}

// Waits until the voice is done and the sink's last piece has been taken; nothing more comes.
inline void waitSilent(TMainFM& window)
{
    window.voice()->WaitUntilDone(30000);
    std::size_t before = 0;
    do {
        before = pieceCount.load();
        QTest::qWait(150);
    } while (pieceCount.load() != before);
}

}  // namespace sinkprobe
