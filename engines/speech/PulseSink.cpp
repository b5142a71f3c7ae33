#include "PulseSink.h"

#include "TSpVoice.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace speech {
namespace {

constexpr pa_usec_t kBufferUsec = 40 * 1000;        // server-side buffer
constexpr pa_usec_t kConnectTimeoutUsec = 5 * 1000 * 1000;

}  // namespace

class PulseSink::Lock {
public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

void PulseSink::signal(void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseSink*>(self)->loop_, 0);
}

PulseSink::PulseSink(int sampleRate)
{
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        throw SpeechError("PulseAudio: cannot create a main loop");
    try {
        connectContext();
        openStream(sampleRate);
    } catch (...) {
        disconnect();
        throw;
    }
}

PulseSink::~PulseSink() { disconnect(); }

void PulseSink::disconnect()
{
    if (!loop_)
        return;
    pa_threaded_mainloop_stop(loop_);
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

// Why the server cannot be used, in the user's words.
std::string PulseSink::reason(int error) const
{
    if (timedOut_)
        return "Audio-Server antwortet nicht";
    switch (error) {
    case PA_ERR_CONNECTIONTERMINATED:
        return "Audio-Server beendet";
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
        return "kein Audio-Server gefunden";
    case PA_ERR_KILLED:
        return "Ausgabegerät entfernt";
    case PA_ERR_NOENTITY:
        return "Ausgabegerät nicht gefunden";
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
        return "Zugriff verweigert";
    case PA_ERR_TIMEOUT:
        return "Audio-Server antwortet nicht";
    case PA_OK:
        return "Verbindung zum Audio-Server unterbrochen";
    default:
        return std::string("Audio-Server meldet: ") + pa_strerror(error);
    }
}

void PulseSink::fail(const char* what)
{
    const int err = context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN;
    std::string why = reason(err);
    if (what && !timedOut_ && err != PA_ERR_CONNECTIONREFUSED && err != PA_ERR_CONNECTIONTERMINATED)
        why += std::string(", ") + what;
    throw SpeechError(unreachableMessage(why));
}

// State callbacks: wake whoever waits, and report a connection or stream that
// fails while in use. Our own disconnect stops the loop first, so it never
// reaches them.
void PulseSink::contextChanged(pa_context* context, void* self)
{
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        static_cast<PulseSink*>(self)->reportBreak();
    signal(self);
}

void PulseSink::streamChanged(pa_stream* stream, void* self)
{
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        static_cast<PulseSink*>(self)->reportBreak();
    signal(self);
}

void PulseSink::reportBreak()
{
    if (broken_)
        return;
    broken_ = true;
    if (onBreak_)
        onBreak_();
}

void PulseSink::setBreakHandler(std::function<void()> handler)
{
    Lock lock(loop_);
    onBreak_ = std::move(handler);
    if (broken_ && onBreak_)
        onBreak_();
}

void PulseSink::connectContext()
{
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Pagevox");
    if (!context_)
        throw SpeechError("PulseAudio: cannot create a context");
    pa_context_set_state_callback(context_, contextChanged, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        fail(nullptr);
    if (pa_threaded_mainloop_start(loop_) < 0)
        throw SpeechError("PulseAudio: cannot start the main loop");
    waitUntilReady(false);
}

void PulseSink::openStream(int sampleRate)
{
    {
        Lock lock(loop_);
        const pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, std::uint32_t(sampleRate), 1};
        stream_ = pa_stream_new(context_, "Pagevox", &sampleSpec, nullptr);
        if (!stream_)
            fail("stream");
        pa_stream_set_state_callback(stream_, streamChanged, this);
        pa_stream_set_write_callback(stream_, [](pa_stream*, size_t, void* self) { signal(self); }, this);
        // Moved to another device: a write waiting for room looks again.
        pa_stream_set_moved_callback(stream_, [](pa_stream*, void* self) { signal(self); }, this);
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(pa_usec_to_bytes(kBufferUsec, &sampleSpec));
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                             PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0)
            fail("playback");
    }
    waitUntilReady(true);
}

// Waits for the context (or the stream) to become ready, with a time limit so
// a server that does not answer cannot hang the caller.
void PulseSink::waitUntilReady(bool stream)
{
    Lock lock(loop_);
    timedOut_ = false;
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + kConnectTimeoutUsec,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            static_cast<PulseSink*>(self)->timedOut_ = true;
            signal(self);
        },
        this);
    auto done = [&]() -> int {  // 1 ready, -1 failed, 0 waiting
        if (timedOut_)
            return -1;
        if (!stream) {
            const pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
        }
        const pa_stream_state_t s = pa_stream_get_state(stream_);
        return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
    };
    int state;
    while ((state = done()) == 0)
        pa_threaded_mainloop_wait(loop_);
    if (timer)
        pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    if (state < 0)
        fail(stream ? "playback" : nullptr);
}

bool PulseSink::streamGood() const
{
    return pa_context_get_state(context_) == PA_CONTEXT_READY &&
           pa_stream_get_state(stream_) == PA_STREAM_READY;
}

std::string PulseSink::failure() const
{
    Lock lock(loop_);
    if (streamGood())
        return {};
    return unreachableMessage(reason(pa_context_errno(context_)));
}

std::size_t PulseSink::write(std::span<const std::int16_t> samples, std::uint64_t epoch)
{
    Lock lock(loop_);
    std::size_t taken = 0;
    while (taken < samples.size() && epoch == epoch_.load() && streamGood()) {
        const std::size_t room = pa_stream_writable_size(stream_) / sizeof(std::int16_t);
        if (room == 0 || room == std::size_t(-1) / sizeof(std::int16_t)) {
            pa_threaded_mainloop_wait(loop_);
            continue;
        }
        const std::size_t n = std::min(room, samples.size() - taken);
        if (pa_stream_write(stream_, samples.data() + taken, n * sizeof(std::int16_t), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            break;
        notifySampleProbe(samples.subspan(taken, n), epoch);
        taken += n;
        notifySinkProbe(SinkEvent::Written, n);
    }
    return taken;
}

bool PulseSink::drain(std::uint64_t epoch)
{
    Lock lock(loop_);
    if (!streamGood())
        return false;
    pa_operation* op = pa_stream_drain(stream_, [](pa_stream*, int, void* self) { signal(self); }, this);
    if (!op)
        return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && epoch == epoch_.load() && streamGood())
        pa_threaded_mainloop_wait(loop_);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (!done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return done && epoch == epoch_.load();
}

// Sends an operation without waiting for its answer: the GUI thread must not
// hang on the server. The probe hears when the server has done it.
void PulseSink::runQuick(pa_operation* op)
{
    if (op)
        pa_operation_unref(op);
    pa_threaded_mainloop_signal(loop_, 0);  // wakes a blocked write or drain
}

namespace {
void silentWhenDone(pa_stream*, int, void*) { notifySinkProbe(SinkEvent::Silent); }
}  // namespace

void PulseSink::pause()
{
    Lock lock(loop_);
    ++epoch_;
    if (streamGood())
        runQuick(pa_stream_cork(stream_, 1, silentWhenDone, nullptr));
    else
        runQuick(nullptr);
}

void PulseSink::resume()
{
    Lock lock(loop_);
    if (streamGood())
        runQuick(pa_stream_cork(stream_, 0, nullptr, nullptr));
}

void PulseSink::flush()
{
    Lock lock(loop_);
    ++epoch_;
    if (streamGood())
        runQuick(pa_stream_flush(stream_, silentWhenDone, nullptr));
    else
        runQuick(nullptr);
}

}  // namespace speech
