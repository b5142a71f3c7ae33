// The user's speech server as output: speech-dispatcher through libspeechd,
// one connection for the output's life.
//
// The queue of streams is ours; the server gets one message at a time: the
// rest of the current stream from its current sentence on, with an SSML mark
// before every sentence, where the server's module reports marks, and one
// message a sentence where it does not. Until the module has shown which it
// does, messages are of one sentence with its mark: the first mark heard
// decides for marks, a message ended without one against them. Everything that moves
// playback (skip, back, pause, rate) cancels the message in the server and
// sends the rest anew, so pause and resume work at the sentence: resume
// starts the sentence that was paused again.
//
// A paragraph judged English (SpokenText.h) is sent in messages of its own with the
// server's English voice, where it lists one; else with the user's voice.
//
// A thread of the output owns the sending: libspeechd delivers its events on
// a thread of its own, from which no request may be made.
#pragma once

#include "SpeechOutput.h"
#include "StreamHistory.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace speech {

// The text's sentences (the shared German splitter's) as UTF-16 ranges
// [first, second), blanks around them left out.
std::vector<std::pair<int, int>> splitSentences(const QString& text);

// The name of the voice to read English with among the server's voices (name, language,
// variant): the first English one of no variant, else the first English one; empty for none.
struct ServerVoiceEntry {
    std::string name;
    std::string language;
    std::string variant;
};
std::string FindEnglishVoice(const std::vector<ServerVoiceEntry>& voices);

class SpeechServer final : public SpeechOutput, public std::enable_shared_from_this<SpeechServer> {
public:
    explicit SpeechServer(SentenceHandler onSentence);
    ~SpeechServer() override;

    SpeechServer(const SpeechServer&) = delete;
    SpeechServer& operator=(const SpeechServer&) = delete;

    bool connected() const override;
    // Connects to the server at SPEECHD_ADDRESS (or the user's default).
    void open() override;
    void disconnect() override;
    std::string failure() const override;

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

    // Called from libspeechd's event thread.
    enum class EventType { Begin, End, Cancel, Mark };
    void onEvent(std::size_t message, EventType type, int mark);

private:
    struct Stream;
    struct Event {
        std::size_t message;
        EventType type;
        int mark;
    };
    struct InFlight {
        int message = -1;
        std::uint64_t epoch = 0;
        std::shared_ptr<Stream> stream;  // null: the confirmation or an interjection
        bool wholeStream = false;        // the rest of the stream, told by marks; else one sentence
        bool sawMark = false;
        bool interjection = false;       // the first of interjections_
        std::size_t end = 0;             // the stream's sentence after the message's last
    };
    enum class Marks { Unknown, Reported, Missing };
    using Lock = std::unique_lock<std::mutex>;
    using Clock = std::chrono::steady_clock;

    void run();
    void handle(const Event& event);
    void sendNext(Lock& lock);
    bool say(Lock& lock, const std::string& voice, const std::string& ssml, bool english = false);
    void sentenceBegins(Stream& stream, std::size_t sentence);
    void retireFront();
    void dropAll();
    void changed();

    const SentenceHandler onSentence_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    void* connection_ = nullptr;  // SPDConnection*: libspeechd names an anonymous struct
    std::thread worker_;
    std::deque<std::shared_ptr<Stream>> queue_;
    StreamHistory<Stream> history_;
    std::deque<Event> events_;
    std::optional<QString> confirmation_;
    std::deque<QString> interjections_;  // interject()'s texts, in order
    std::optional<InFlight> sent_;
    std::uint64_t epoch_ = 0;  // moves whenever the message in the server no longer fits
    int lastNumber_ = 0;
    int ratePercent_ = 100;
    int appliedRate_ = 0;
    std::string voice_;
    std::string appliedVoice_;
    bool appliedEnglish_ = false;
    std::string englishVoice_;  // the server's English voice; empty: it has none
    Clock::time_point sentenceSince_{};
    bool paused_ = false;
    Marks marks_ = Marks::Unknown;
    bool stopWorker_ = false;
    bool shutDown_ = false;
    std::string failure_;
};

}  // namespace speech
