// Voice selection (Ctrl+T): the German voices of the speech output are read out, each in
// its own voice, the user types one's number, and the choice is kept.
#include "main.h"
#include "spoken_list.h"

#include "ClientRoutines.h"
#include "SpeechOutput.h"


namespace {
const QString kNoVoice = QStringLiteral("Es wurde keine Stimme gefunden, Abbruch!");
const QString kRepeatHint = QStringLiteral("Möchten Sie die Stimmenauswahl wiederholen? Drücken Sie bitte erneut STRG + T .");
}  // namespace

void TMainFM::acVoiceSelectExecute()
{
    InputStopGuard stop(*this);
    SetReadingMode(false);
    StopSpeech();
    SelectVoice();
}

void TMainFM::SelectVoice()
{
    const std::vector<speech::VoiceChoice> voices = Speech->Voices();
    Announce(QStringLiteral("Die verfügbaren Stimmen werden jetzt vorgelesen, anschließend werden Sie "
                            "aufgefordert, die Nummer einzugeben."),
             true);
    if (voices.empty()) {
        Announce(kNoVoice, true);
        return;
    }
    // Each voice is heard in itself; the voice in use comes back after the list.
    const QString current = Speech->Voice();
    SpokenList list{{}, {}, QStringLiteral("VoiceInput"), QStringLiteral("Stimme"), kRepeatHint};
    list.aroundEntry = [this, &voices, &current](int i) {
        Speech->SetVoice(i < 0 ? current : voices[std::size_t(i)].identifier);
    };
    for (std::size_t i = 0; i < voices.size(); ++i) {
        list.entries << QStringLiteral("Stimme Nummer %1, %2").arg(QString::number(i), voices[i].name);
        if (voices[i].identifier == current)
            list.afterwards = QStringList{QStringLiteral("Die zuletzt verwendete Stimme war %1, möchten Sie diese Stimme "
                                                         "weiter verwenden, drücken Sie ESC bei der Stimmenauswahl")
                                              .arg(voices[i].name)};
    }
    const int n = ChooseFromList(list);
    if (n < 0)
        return;
    const speech::VoiceChoice& chosen = voices[std::size_t(n)];
    if (!WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("Speech/Voice"), chosen.identifier)) {
        Announce(kSettingsNotSaved, true);
        return;
    }
    Speech->SetVoice(chosen.identifier);
    Announce(QStringLiteral("Die Stimme, %1, wird jetzt verwendet.").arg(chosen.name), true);
}
