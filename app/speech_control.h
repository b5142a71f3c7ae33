// Speech control: pause (Ctrl+P), resume (Ctrl+R), a sentence forward (Ctrl+W) or back
// (Ctrl+B), stop (Ctrl+S), faster and slower (Ctrl+Plus, Ctrl+Minus), and the rate, voice and
// output the user chose, loaded from the settings.
#pragma once

#include <QElapsedTimer>
#include <QString>

class CommandHost;
class ReadingSession;

class SpeechControl {
public:
    SpeechControl(CommandHost& host, ReadingSession& session) : host_(host), session_(session) {}

    void Pause();
    void Resume();
    bool paused() const { return isPause; }
    void SkipForward();
    void Back();
    void Stop();
    void Faster();
    void Slower();
    void LoadSettings();

private:
    void ChangeRate(int percent, const QString& confirmation);

    CommandHost& host_;
    ReadingSession& session_;
    bool isPause = false;
    QElapsedTimer lastBack_;  // the last Ctrl+B
};
