// The stream queue and its player thread.
//
// Each text handed to speak() becomes a numbered stream. The synthesiser
// fills a stream's audio and its sentence marks while the player thread
// already writes it to the sink in pieces of about 20 ms, so speech starts
// as soon as the first audio exists. The GUI thread's calls (speak, skip,
// pause, resume, status) change the queue under one mutex and return at
// once; nothing of the player's blocking work is done under that mutex.
#pragma once

#include "AudioSink.h"
#include "Synthesizer.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace speech {

struct SentenceEvent {
    int stream = 0;
    qint64 streamPosition = 0;  // bytes of audio of the stream before the sentence
    int characterPosition = 0;  // in the stream's text (UTF-16 index)
    int length = 0;             // characters up to the next sentence
};

struct QueueStatus {
    int current = 0;
    int last = 0;
};

class SpeechQueue : public std::enable_shared_from_this<SpeechQueue> {
public:
    // Called on the player thread whenever playback reaches a sentence.
    using SentenceHandler = std::function<void(const SentenceEvent&)>;

    // Hands a text to the synthesiser; replaceable for tests.
    using Submit = std::function<void(std::string utf8, std::shared_ptr<SynthesisTarget> target)>;

    explicit SpeechQueue(SentenceHandler onSentence, Submit submit = {});
    ~SpeechQueue();

    SpeechQueue(const SpeechQueue&) = delete;
    SpeechQueue& operator=(const SpeechQueue&) = delete;

    // Opens an audio sink; throws SpeechError when it cannot.
    using OpenSink = std::function<std::unique_ptr<AudioSink>()>;

    // True from connect() until disconnect(), through a reconnection too.
    bool connected() const;
    // Opens a sink with `open` (its SpeechError passes through) and starts the
    // player. When the sink breaks (its server went away), the player opens a
    // new one with `open`: after 50 ms, then with gaps growing to 1 s, for at
    // least 10 s. Meanwhile the queue and every call work as before and nothing
    // is reported; once a sink is open again, playback goes on from the start
    // of the sentence that was cut.
    void connect(OpenSink open, int sampleRate);
    // A sink that is not reopened: a break ends playback at once.
    void connect(std::unique_ptr<AudioSink> sink, int sampleRate);
    // Stops the player, drops every stream and closes the sink.
    void disconnect();
    // Set when the sink broke and could not be reopened: the queue is dropped,
    // the player has ended, and the voice must connect afresh.
    std::string failure() const;
    // Between a break and a sink open again.
    bool reconnecting() const;
    // Brings the next try at a new sink forward to now (at most every 50 ms).
    void retrySoon();
    // The message of the last break until a sink is open again (kept through
    // disconnect, so a failed fresh connection can say what happened).
    std::string lastBreak() const;

    int speak(const QString& text);  // 0 after shutdown()
    int skip(int count);
    void pause();
    void resume();
    QueueStatus status() const;

    // Nothing queued and every sample heard (or dropped).
    bool idle() const;
    // Waits at most `limit` for any change of the queue.
    void waitForChange(std::chrono::milliseconds limit);

    void shutdown();
    bool isShutDown() const;

private:
    struct Stream;
    class Feed;
    using Lock = std::unique_lock<std::mutex>;

    void deliver(const std::shared_ptr<Stream>& stream, std::span<const std::int16_t> samples,
                 std::span<const SentenceMark> marks);
    void finishSynthesis(const std::shared_ptr<Stream>& stream, const std::string& error);

    void play();
    void install(std::unique_ptr<AudioSink> sink);
    void lostSink(std::string reason);
    void reconnectStep(Lock& lock);
    bool hasWork() const;
    void playStep(Lock& lock);
    void drainStep(Lock& lock);
    std::optional<SentenceEvent> takeSentence(Stream& stream) const;
    std::size_t pieceEnd(const Stream& stream) const;
    static std::size_t currentSentence(const Stream& stream);
    void dropFront();
    void dropAll();
    void flushSink();
    bool waitForMarks(Lock& lock, const std::shared_ptr<Stream>& stream, std::size_t count);

    const SentenceHandler onSentence_;
    const Submit submit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Stream>> queue_;
    std::unique_ptr<AudioSink> sink_;
    OpenSink open_;
    std::uint64_t sinkId_ = 0;                 // counts the sinks installed
    std::atomic<std::uint64_t> brokenSink_{0};  // set by a sink's break handler
    bool reconnecting_ = false;
    std::chrono::steady_clock::time_point brokeAt_;
    std::chrono::steady_clock::time_point nextTry_;
    std::chrono::steady_clock::time_point lastTry_;
    int attempts_ = 0;
    std::string lastBreak_;
    std::shared_ptr<Stream> finished_;  // the last stream played to its end, until drained
    std::thread player_;
    std::vector<std::int16_t> piece_;  // player thread only
    int sampleRate_ = 22050;
    int lastNumber_ = 0;
    std::uint64_t generation_ = 0;  // bumped whenever a skip moves playback
    bool paused_ = false;
    bool needDrain_ = false;
    bool stopPlayer_ = false;
    bool shutDown_ = false;
    std::string failure_;
};

}  // namespace speech
