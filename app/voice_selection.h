// Voice selection (Ctrl+T): the German voices of the speech output are read out, each in
// its own voice, the user types one's number, and the choice is kept.
#pragma once

class CommandHost;

class VoiceSelection {
public:
    explicit VoiceSelection(CommandHost& host) : host_(host) {}

    void Select();

private:
    void ChooseVoice();

    CommandHost& host_;
};
