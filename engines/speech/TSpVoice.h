// The voice: German speech spoken stream by stream and sentence by sentence,
// from espeak-ng through an audio sink (the built-in output) or through the
// user's speech server (speech-dispatcher).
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

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace speech {
class SpeechOutput;
struct VoiceChoice;
}  // namespace speech

class SpeechError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSpVoiceStatus {
    int CurrentStreamNumber = 0;     // stream being spoken, or the last one spoken
    int LastStreamNumberQueued = 0;  // number of the last stream handed to Speak
    int SentenceElapsedMs = 0;       // how long the current sentence has been heard
    bool Reading = false;            // a stream is being spoken or waits to be (interjections aside)
};

class TSpVoice : public QObject {
    Q_OBJECT
public:
    static constexpr int SVSFlagsAsync = 1;

    enum class Output { Builtin, SpeechServer };

    explicit TSpVoice(QObject* parent = nullptr);
    ~TSpVoice() override;

    TSpVoice(const TSpVoice&) = delete;
    TSpVoice& operator=(const TSpVoice&) = delete;

    // Queues the text as a new stream behind everything not yet spoken and
    // returns its stream number (1, 2, ...). Flags: SVSFlagsAsync.
    int Speak(const QString& text, int flags);

    // Speaks a short message at the next sentence boundary of the text being spoken,
    // before the rest of it, or at once when nothing is spoken; messages given one after
    // the other are spoken in that order. It has no stream number and raises no
    // sentence event; Skip (a stop too) does not drop it, and one cut by a skip is
    // spoken again from its start; a pause holds it. WaitUntilDone waits for it.
    void Interject(const QString& text);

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
    // A count of 0 starts the current sentence again; a negative count goes
    // back that many sentences before it, into the streams spoken before the
    // current one (since the last skip of everything), which become current
    // again.
    int Skip(const QString& type, int count);

    TSpVoiceStatus Status();

    // Where speech goes. Set before the first operation; the speech server is
    // connected once and kept. When it cannot be reached, the voice speaks
    // with the built-in output from then on and raises OutputFellBack once.
    void SetOutput(Output output);
    Output output() const;

    // Rate in percent of the voice's normal rate (80..300). It takes effect at
    // once: the sentence being spoken starts again at the new rate, after the
    // confirmation, when given, has been spoken at it (also while paused; the
    // pause holds afterwards). Stream numbers are not touched.
    void SetRate(int percent, const QString& confirmation = QString());
    int Rate() const;

    // Voice of the texts spoken from now on: an identifier from Voices();
    // empty for the default German voice.
    void SetVoice(const QString& identifier);
    QString Voice() const;
    // The German voices of the output in use.
    std::vector<speech::VoiceChoice> Voices();
    // Drops everything, stops output at once and makes every later Speak a
    // no-op and every WaitUntilDone return at once. Used when the program
    // closes in the middle of speech. Never throws.
    void Shutdown() noexcept;

signals:
    // Raised on the GUI thread when playback reaches a sentence boundary.
    void Sentence(int streamNumber, qint64 streamPosition, int characterPosition, int length);
    // Raised on the GUI thread when playback reaches a word (characters of the stream's
    // text), after the sentence event of a sentence it begins. The built-in output only: the
    // speech server reports sentences alone.
    void Word(int streamNumber, int characterPosition, int length);
    // The speech server could not be reached; the built-in output speaks
    // instead. Raised once, on the GUI thread, after the call that found out.
    void OutputFellBack(const QString& reason);

private:
    void post(std::function<void()> call);
    bool ensureConnected();
    void fallBack(const QString& reason);

    struct Impl;
    std::unique_ptr<Impl> d;
};
