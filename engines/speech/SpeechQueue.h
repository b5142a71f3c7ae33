// The built-in output: the stream queue and its player thread.
//
// Each text handed to speak() becomes a numbered stream. The synthesiser
// fills a stream's audio and its sentence marks while the player thread
// already writes it to the sink in pieces of about 20 ms, so speech starts
// as soon as the first audio exists. The GUI thread's calls (speak, skip,
// pause, resume, status) change the queue under one mutex and return at
// once; nothing of the player's blocking work is done under that mutex.
//
// A stream's audio is a rendering of its text from one sentence on, at one
// rate. A rate change renders the current sentence and everything queued
// anew; going back to a sentence whose audio is gone renders from there.
// Streams spoken to their end are kept (text only) until the next drop, so
// going back can cross into them.
#pragma once

#include "AudioSink.h"
#include "SpeechOutput.h"
#include "StreamHistory.h"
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

class SpeechQueue final : public SpeechOutput, public std::enable_shared_from_this<SpeechQueue> {
public:
    // Hands a text to the synthesiser; replaceable for tests.
    using Submit = std::function<void(SynthesisRequest request, std::shared_ptr<SynthesisTarget> target)>;

    explicit SpeechQueue(SentenceHandler onSentence, Submit submit = {}, WordHandler onWord = {});
    ~SpeechQueue() override;

    SpeechQueue(const SpeechQueue&) = delete;
    SpeechQueue& operator=(const SpeechQueue&) = delete;

    // Opens an audio sink; throws SpeechError when it cannot.
    using OpenSink = std::function<std::unique_ptr<AudioSink>()>;

    // True from connect() until disconnect(), through a reconnection too.
    bool connected() const override;
    // espeak-ng and the sink PAGEVOX_AUDIO_SINK names, reopened when it breaks.
    void open() override;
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
    void disconnect() override;
    // Set when the sink broke and could not be reopened: the queue is dropped,
    // the player has ended, and the voice must connect afresh.
    std::string failure() const override;
    // Between a break and a sink open again.
    bool reconnecting() const;
    // Brings the next try at a new sink forward to now (at most every 50 ms).
    void retrySoon() override;
    // The message of the last break until a sink is open again (kept through
    // disconnect, so a failed fresh connection can say what happened).
    std::string lastBreak() const;

    int speak(const QString& text) override;
    void interject(const QString& text) override;
    int skip(int count) override;
    void pause() override;
    void resume() override;
    QueueStatus status() const override;
    bool idle() const override;
    void waitForChange(std::chrono::milliseconds limit) override;

    void setRate(int percent, const QString& confirmation) override;
    void setVoice(const QString& voice) override;
    std::vector<VoiceChoice> voices() override;

    void shutdown() override;
    bool isShutDown() const override;

private:
    struct Stream;
    class Feed;
    using Lock = std::unique_lock<std::mutex>;
    using Job = std::pair<SynthesisRequest, std::shared_ptr<SynthesisTarget>>;

    void deliver(const std::shared_ptr<Stream>& stream, std::span<const std::int16_t> samples,
                 std::span<const SentenceMark> marks, std::span<const WordMark> words);
    void finishSynthesis(const std::shared_ptr<Stream>& stream, std::uint64_t render);

    void render(const std::shared_ptr<Stream>& stream, int from);
    void submitJobs(Lock& lock);
    int back(Lock& lock, int count);
    void seek(const std::shared_ptr<Stream>& stream, int codePoint);
    static int currentStart(const Stream& stream);
    void retire(const std::shared_ptr<Stream>& stream);
    void dropInterjection();
    std::shared_ptr<Stream> dueInterjection() const;
    void dropInterjections();

    void play();
    void install(std::unique_ptr<AudioSink> sink);
    void lostSink(std::string reason);
    void reconnectStep(Lock& lock);
    bool hasWork() const;
    void playStep(Lock& lock);
    void drainStep(Lock& lock);
    std::optional<SentenceEvent> takeSentence(Stream& stream) const;
    std::vector<WordEvent> wordsIn(const Stream& stream, std::size_t end) const;
    std::size_t pieceEnd(const Stream& stream) const;
    static std::size_t currentSentence(const Stream& stream);
    void dropFront();
    void dropAll();
    void flushSink();
    bool waitForMarks(Lock& lock, const std::shared_ptr<Stream>& stream, std::size_t count);

    const SentenceHandler onSentence_;
    const Submit submit_;
    const WordHandler onWord_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Stream>> queue_;
    StreamHistory<Stream> history_;  // spoken streams since the last drop
    std::shared_ptr<Stream> interjection_;         // spoken before the current stream, numberless
    std::deque<std::shared_ptr<Stream>> interjected_;  // interject()'s texts, the first heard when interjecting_
    bool interjecting_ = false;
    std::vector<Job> jobs_;                        // renderings to submit once the mutex is released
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
    int ratePercent_ = 100;
    std::string voice_;
    std::uint64_t renders_ = 0;
    std::uint64_t generation_ = 0;  // bumped whenever a skip moves playback
    bool paused_ = false;
    bool needDrain_ = false;
    bool pauseWhenDrained_ = false;  // a confirmation spoken while paused ends in a pause
    bool stopPlayer_ = false;
    bool shutDown_ = false;
    std::string failure_;
};

}  // namespace speech
