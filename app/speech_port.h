// The voice as the reading session sees it: streams queued asynchronously, and how many wait
// behind the one being heard.
#pragma once

#include "TSpVoice.h"
#include "voice_port.h"

class SpeechPort : public VoicePort {
public:
    explicit SpeechPort(TSpVoice& voice) : voice_(voice) {}
    int speak(const QString& text) override { return voice_.Speak(text, TSpVoice::SVSFlagsAsync); }
    int streamsAhead() const override
    {
        const TSpVoiceStatus status = voice_.Status();
        return status.LastStreamNumberQueued - status.CurrentStreamNumber;
    }

private:
    TSpVoice& voice_;
};
