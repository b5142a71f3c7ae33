// What a command needs from the window it runs in: speech and the log, the input stop and the
// reading mode, dialogs and the keyboard focus. The commands of scan/, documents/, export/ and
// reading/ get it instead of the window, so that none of them knows app/.
#pragma once

#include <QString>

#include <functional>

class QWidget;
class TSpVoice;
struct SpokenList;

class CommandHost {
public:
    virtual ~CommandHost() = default;

    // Logged and spoken; `wait`: returns once it has been heard.
    virtual void Announce(const QString& text, bool wait) = 0;
    // Logged and spoken at once, before the rest of what is being spoken.
    virtual void Interject(const QString& text) = 0;
    // Logged and spoken at the next sentence boundary of what is being read; a stop keeps it.
    virtual void AnnounceBetween(const QString& text) = 0;
    // Written to the log view only.
    virtual void Log(const QString& line) = 0;
    virtual void StopSpeech() = 0;
    // Returns once everything queued has been spoken.
    virtual void WaitForSpeech() = 0;
    virtual TSpVoice& Voice() = 0;

    // The window is closing: nothing new is started.
    virtual bool closing() const = 0;
    virtual bool paused() const = 0;
    // Guarded commands are refused while the input stop is on (see InputStop).
    virtual void SetInputStop(bool on) = 0;
    virtual bool inputStopped() const = 0;
    // A document is being opened: guarded keys pressed meanwhile wait for the opening's end.
    virtual void SetOpening(bool on) = 0;
    // Digits and Enter choose blocks of the text while reading mode is on.
    virtual void SetReadingMode(bool on) = 0;
    virtual bool readingMode() const = 0;

    // The parent of the command's dialogs, and the keyboard back to the log after one closed.
    virtual QWidget* dialogParent() = 0;
    virtual void RegainFocus() = 0;
    // Reads a list out and asks for one entry's number; -1: none chosen.
    virtual int ChooseFromList(const SpokenList& list) = 0;
    // Runs a handler reached from a signal or timer as a command runs: no failure escapes.
    virtual void RunSlot(const std::function<void()>& handler) = 0;
};

// Sets the input stop for its lifetime: however a long command ends, the stop is cleared.
class InputStopGuard {
public:
    explicit InputStopGuard(CommandHost& host) : host_(host) { host_.SetInputStop(true); }
    ~InputStopGuard() { host_.SetInputStop(false); }
    InputStopGuard(const InputStopGuard&) = delete;
    InputStopGuard& operator=(const InputStopGuard&) = delete;

private:
    CommandHost& host_;
};
