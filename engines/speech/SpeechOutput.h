// What the voice TSpVoice drives: a queue of numbered streams spoken sentence
// by sentence, by the built-in synthesiser (SpeechQueue) or by the user's
// speech server (SpeechServer). Every method but the handler's calls runs on
// the GUI thread.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace speech {

struct SentenceEvent {
    int stream = 0;
    qint64 streamPosition = 0;  // bytes of audio of the stream before the sentence
    int characterPosition = 0;  // in the stream's text (UTF-16 index)
    int length = 0;             // characters up to the next sentence
};

// A word as its first sample is heard (the built-in output only: espeak-ng reports words).
struct WordEvent {
    int stream = 0;
    int characterPosition = 0;  // in the stream's text (UTF-16 index)
    int length = 0;             // UTF-16 units
};

struct QueueStatus {
    int current = 0;
    int last = 0;
    int sentenceElapsedMs = 0;  // how long the current sentence has been heard
    bool reading = false;       // a stream is being spoken or waits to be (interjections aside)
};

struct VoiceChoice {
    QString identifier;  // what setVoice takes
    QString name;        // what the listener hears
};

class SpeechOutput {
public:
    // Called on a thread of the output whenever speech reaches a sentence.
    using SentenceHandler = std::function<void(const SentenceEvent&)>;
    // Called on a thread of the output whenever speech reaches a word, after the event of
    // the sentence it begins, if any.
    using WordHandler = std::function<void(const WordEvent&)>;

    virtual ~SpeechOutput() = default;

    virtual bool connected() const = 0;
    // Connects unless connected; throws SpeechError.
    virtual void open() = 0;
    // Drops every stream and closes the connection.
    virtual void disconnect() = 0;
    // Set when the connection broke during speech; the voice then reconnects.
    virtual std::string failure() const = 0;
    // Called by every call while connected: an output that is reconnecting by
    // itself may try now.
    virtual void retrySoon() {}

    // Queues the text as the next stream; returns its number (0 after shutdown()).
    virtual int speak(const QString& text) = 0;
    // Speaks the text at the next sentence boundary of the stream being spoken, before the
    // rest of it (at once when no stream is spoken), behind the interjections before it.
    // It has no stream number and raises no sentence event. Skips and a stop leave it (one
    // being heard then starts again), a pause holds it; disconnect() drops it.
    virtual void interject(const QString& text) = 0;
    // Positive: sentences forward, past a stream's end into the next; the
    // largest count drops everything. 0 restarts the current sentence, a
    // negative count goes that many sentences back, across the start of a
    // stream into the streams spoken before it since the last drop.
    virtual int skip(int count) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual QueueStatus status() const = 0;
    // Nothing queued and every sample heard (or dropped).
    virtual bool idle() const = 0;
    virtual void waitForChange(std::chrono::milliseconds limit) = 0;

    // Rate in percent of the normal rate. It applies at once: the current
    // sentence starts again at it, after the confirmation (if any) has been
    // spoken at it. The confirmation is heard even while paused.
    virtual void setRate(int percent, const QString& confirmation) = 0;
    // Voice of the streams queued from now on; empty: the default German voice.
    virtual void setVoice(const QString& voice) = 0;
    // The German voices this output offers. Needs a connection.
    virtual std::vector<VoiceChoice> voices() = 0;

    virtual void shutdown() = 0;
    virtual bool isShutDown() const = 0;
};

}  // namespace speech
