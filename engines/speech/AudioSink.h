// Where the voice's samples go: 16-bit mono at the synthesiser's rate.
//
// The player thread alone calls write() and drain(); pause(), resume() and
// flush() come from the GUI thread. Every pause() and flush() starts a new
// epoch: a write or drain begun with an older epoch returns at once, so the
// player never pushes stale audio after a stop and never blocks on a halted
// sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace speech {

class AudioSink {
public:
    virtual ~AudioSink() = default;

    // The current epoch; read it before write() or drain().
    virtual std::uint64_t epoch() const = 0;

    // Hands samples over. Blocks until the sink has taken them (a paced sink:
    // until they have played). Returns how many were taken, fewer when the
    // epoch changes meanwhile.
    virtual std::size_t write(std::span<const std::int16_t> samples, std::uint64_t epoch) = 0;

    // Waits until everything written has been heard. False when the epoch
    // changed first.
    virtual bool drain(std::uint64_t epoch) = 0;

    // Falls silent at once, keeping what is buffered for resume().
    virtual void pause() = 0;
    virtual void resume() = 0;

    // Drops what is buffered; output falls silent.
    virtual void flush() = 0;

    // Non-empty once the sink is broken (e.g. the audio server went away): the
    // user's message, see unreachableMessage().
    virtual std::string failure() const = 0;

    // A sink that can break by itself (its server goes away) calls the handler
    // once when it does, on a thread of its own and with its own lock held: the
    // handler must only set a flag and wake someone. Sinks that cannot break
    // ignore it.
    virtual void setBreakHandler(std::function<void()> handler) { (void)handler; }
};

// The message for an audio output that cannot be reached; reason says why, in
// German ("Audio-Server beendet").
std::string unreachableMessage(const std::string& reason);

// Opens the sink named by PAGEVOX_AUDIO_SINK ("pulse", "null" or "wav").
// Throws SpeechError when it cannot be opened.
std::unique_ptr<AudioSink> openAudioSink(int sampleRate);

// Instrumentation for benchmarks: called on sink-internal threads, keep it
// cheap. Written: samples were taken by the sink. Silent: output has stopped
// after pause() or flush().
enum class SinkEvent { Written, Silent };
using SinkProbe = void (*)(SinkEvent event, std::size_t samples);
void setSinkProbe(SinkProbe probe);
void notifySinkProbe(SinkEvent event, std::size_t samples = 0);

// Instrumentation for benchmarks that find the sink's samples in a recording:
// called with the samples a sink has just taken and the epoch they were
// written in (it moves with every pause() and flush()). PulseSink reports them.
using SampleProbe = void (*)(std::span<const std::int16_t> samples, std::uint64_t epoch);
void setSampleProbe(SampleProbe probe);
void notifySampleProbe(std::span<const std::int16_t> samples, std::uint64_t epoch);

}  // namespace speech
