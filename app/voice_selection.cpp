#include "voice_selection.h"

#include "ClientRoutines.h"
#include "SpeechOutput.h"
#include "TSpVoice.h"
#include "command_host.h"
#include "spoken_list.h"

namespace {
const QString kNoVoice = QStringLiteral("Es wurde keine Stimme gefunden, Abbruch!");
const QString kRepeatHint = QStringLiteral("Möchten Sie die Stimmenauswahl wiederholen? Drücken Sie bitte erneut STRG + T .");
}  // namespace

void VoiceSelection::Select()
{
    InputStopGuard stop(host_);
    host_.SetReadingMode(false);
    host_.StopSpeech();
    ChooseVoice();
}

void VoiceSelection::ChooseVoice()
{
    TSpVoice& voice = host_.Voice();
    const std::vector<speech::VoiceChoice> voices = voice.Voices();
    host_.Announce(QStringLiteral("Die verfügbaren Stimmen werden jetzt vorgelesen, anschließend werden Sie "
                                  "aufgefordert, die Nummer einzugeben."),
                   true);
    if (voices.empty()) {
        host_.Announce(kNoVoice, true);
        return;
    }
    // Each voice is heard in itself; the voice in use comes back after the list.
    const QString current = voice.Voice();
    SpokenList list{{}, {}, QStringLiteral("VoiceInput"), QStringLiteral("Stimme"), kRepeatHint};
    list.aroundEntry = [&voice, &voices, &current](int i) {
        voice.SetVoice(i < 0 ? current : voices[std::size_t(i)].identifier);
    };
    for (std::size_t i = 0; i < voices.size(); ++i) {
        list.entries << QStringLiteral("Stimme Nummer %1, %2").arg(QString::number(i), voices[i].name);
        if (voices[i].identifier == current)
            list.afterwards = QStringList{QStringLiteral("Die zuletzt verwendete Stimme war %1, möchten Sie diese Stimme "
                                                         "weiter verwenden, drücken Sie ESC bei der Stimmenauswahl")
                                              .arg(voices[i].name)};
    }
    const int n = host_.ChooseFromList(list);
    if (n < 0)
        return;
    const speech::VoiceChoice& chosen = voices[std::size_t(n)];
    if (!WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("Speech/Voice"), chosen.identifier)) {
        host_.Announce(kSettingsNotSaved, true);
        return;
    }
    voice.SetVoice(chosen.identifier);
    host_.Announce(QStringLiteral("Die Stimme, %1, wird jetzt verwendet.").arg(chosen.name), true);
}
