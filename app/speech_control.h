// Speech control: pause (Ctrl+P), resume (Ctrl+R), a sentence forward (Ctrl+W) or back
// (Ctrl+B), stop (Ctrl+S), faster and slower (Ctrl+Plus, Ctrl+Minus), and the rate, voice and
// output the user chose, loaded from the settings.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

class CommandHost;

class SpeechControl {
public:
    // feedReading: the reader hands the voice more of the text (a skip may have used up what
    // it had). forgetAwaitedPage: a page being waited for is not read when it comes.
    SpeechControl(CommandHost& host, std::function<void()> feedReading, std::function<void()> forgetAwaitedPage);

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
    std::function<void()> feedReading_;
    std::function<void()> forgetAwaitedPage_;
    bool isPause = false;
    QElapsedTimer lastBack_;  // the last Ctrl+B
};
