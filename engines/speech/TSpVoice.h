// The voice: German speech from espeak-ng, spoken stream by stream and
// sentence by sentence through an audio sink.
//
// Every public method is called from the GUI thread. Failures (no audio
// server, no voice data, a dead synthesiser) throw SpeechError with a
// readable message; the voice then stays unconnected and the next operation
// tries to connect again. An audio server that goes away while connected is
// not a failure at first: the voice reopens its output by itself, keeps its
// queue and goes on from the sentence that was cut; only a server that stays
// away for 10 s is reported, by the operation that meets it.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <stdexcept>

class SpeechError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSpVoiceStatus {
    int CurrentStreamNumber = 0;     // stream being spoken, or the last one spoken
    int LastStreamNumberQueued = 0;  // number of the last stream handed to Speak
};

class TSpVoice : public QObject {
    Q_OBJECT
public:
    static constexpr int SVSFlagsAsync = 1;

    explicit TSpVoice(QObject* parent = nullptr);
    ~TSpVoice() override;

    TSpVoice(const TSpVoice&) = delete;
    TSpVoice& operator=(const TSpVoice&) = delete;

    // Queues the text as a new stream behind everything not yet spoken and
    // returns its stream number (1, 2, ...). Flags: SVSFlagsAsync.
    int Speak(const QString& text, int flags);

    // Bounds synchronous speaking only, which this voice never does; kept so
    // callers can set it as the speech interface expects.
    void setSynchronousSpeakTimeout(int ms);
    int synchronousSpeakTimeout() const;

    // Waits until nothing queued is left to speak; -1 waits without limit.
    // Keeps processing the GUI thread's events while it waits, so commands
    // (and sentence events) can run nested inside the wait. Returns true when
    // the queue ran empty, false on time-out or after Shutdown.
    bool WaitUntilDone(int msTimeout);

    // Halts output at the current sample, keeping the queue; Resume goes on
    // from that sample.
    void Pause();
    void Resume();

    // type must be "Sentence". Skips count sentences forward in the current
    // stream; past its end the next queued stream becomes current. Takes
    // effect at once: Status reflects it before Skip returns, and what the
    // sink holds of the dropped audio is flushed. Returns the number skipped.
    int Skip(const QString& type, int count);

    TSpVoiceStatus Status();

    // Drops everything, stops output at once and makes every later Speak a
    // no-op and every WaitUntilDone return at once. Used when the program
    // closes in the middle of speech. Never throws.
    void Shutdown() noexcept;

signals:
    // Raised on the GUI thread when playback reaches a sentence boundary.
    void Sentence(int streamNumber, qint64 streamPosition, int characterPosition, int length);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
