// A command host that says nothing and asks nothing: for driving a command or the reading
// session without a window. Tests override what they want to watch.
#pragma once

#include "command_host.h"

#include <cstdlib>

struct NullHost : CommandHost {
    bool mode = false;  // the reading mode
    void Announce(const QString&, bool) override {}
    void Interject(const QString&) override {}
    void AnnounceBetween(const QString&) override {}
    void Log(const QString&) override {}
    void StopSpeech() override {}
    void WaitForSpeech() override {}
    TSpVoice& Voice() override { std::abort(); }  // no voice here
    bool closing() const override { return false; }
    bool paused() const override { return false; }
    void SetInputStop(bool) override {}
    bool inputStopped() const override { return false; }
    void SetOpening(bool) override {}
    void SetReadingMode(bool on) override { mode = on; }
    bool readingMode() const override { return mode; }
    QWidget* dialogParent() override { return nullptr; }
    void RegainFocus() override {}
    int ChooseFromList(const SpokenList&) override { return -1; }
    void RunSlot(const std::function<void()>& handler) override { handler(); }
};
