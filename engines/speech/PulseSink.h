// Plays through a PulseAudio server (or PipeWire's pulse server) with the
// asynchronous API on a threaded main loop. The server's buffer is kept at
// about 40 ms, so pause (cork) and stop (flush) are heard at once.
//
// The stream follows the server's default device: when the server moves it
// (a headset plugged in, the default switched), playback goes on there. When
// the server goes away the sink is broken for good; the voice opens a new one.
#pragma once

#include "AudioSink.h"

#include <atomic>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_operation;

namespace speech {

class PulseSink final : public AudioSink {
public:
    explicit PulseSink(int sampleRate);  // throws SpeechError
    ~PulseSink() override;

    PulseSink(const PulseSink&) = delete;
    PulseSink& operator=(const PulseSink&) = delete;

    std::uint64_t epoch() const override { return epoch_.load(); }
    std::size_t write(std::span<const std::int16_t> samples, std::uint64_t epoch) override;
    bool drain(std::uint64_t epoch) override;
    void pause() override;
    void resume() override;
    void flush() override;
    std::string failure() const override;
    void setBreakHandler(std::function<void()> handler) override;

private:
    class Lock;

    void connectContext();
    void openStream(int sampleRate);
    void waitUntilReady(bool stream);
    [[noreturn]] void fail(const char* what);
    void disconnect();
    bool streamGood() const;
    void runQuick(pa_operation* op);

    static void signal(void* self);
    static void contextChanged(pa_context* context, void* self);
    static void streamChanged(pa_stream* stream, void* self);
    void reportBreak();
    std::string reason(int error) const;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::atomic<std::uint64_t> epoch_{0};
    bool timedOut_ = false;  // guarded by the main loop lock
    std::function<void()> onBreak_;  // guarded by the main loop lock
    bool broken_ = false;            // guarded by the main loop lock
};

}  // namespace speech
