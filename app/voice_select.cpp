// Voice selection (Ctrl+T): the German voices of the speech output are read out, each in
// its own voice, the user types one's number, and the choice is kept.
#include "main.h"
#include "number_prompt.h"

#include "ClientRoutines.h"
#include "SpeechOutput.h"

#include <QInputDialog>
#include <QLineEdit>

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
    const QString current = Speech->Voice();
    int currentIndex = -1;
    for (int i = 0; i < int(voices.size()) && !closing_; ++i) {
        Speech->SetVoice(voices[std::size_t(i)].identifier);
        Announce(QStringLiteral("Stimme Nummer %1, %2").arg(QString::number(i), voices[std::size_t(i)].name), true);
        if (voices[std::size_t(i)].identifier == current)
            currentIndex = i;
    }
    Speech->SetVoice(current);
    if (currentIndex >= 0)
        Announce(QStringLiteral("Die zuletzt verwendete Stimme war %1, möchten Sie diese Stimme weiter verwenden, "
                                "drücken Sie ESC bei der Stimmenauswahl")
                     .arg(voices[std::size_t(currentIndex)].name),
                 true);
    Announce(QStringLiteral("Geben Sie jetzt die Nummer ein und drücken Eingabe oder drücken Sie ESC um abzubrechen."),
             false);
    const QString answer = AskVoiceNumber();
    const NumberChoice choice = ChooseByNumber(answer, int(voices.size()));
    if (choice.index < 0) {
        if (!choice.refusal.isEmpty())
            Announce(choice.refusal, true);
        Announce(kRepeatHint, true);
        return;
    }
    const int n = choice.index;
    const speech::VoiceChoice& chosen = voices[std::size_t(n)];
    if (!WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("Speech/Voice"), chosen.identifier)) {
        Announce(kSettingsNotSaved, true);
        return;
    }
    Speech->SetVoice(chosen.identifier);
    Announce(QStringLiteral("Die Stimme, %1, wird jetzt verwendet.").arg(chosen.name), true);
}

// The modal number prompt; empty when cancelled or when the window is closing.
QString TMainFM::AskVoiceNumber()
{
    if (closing_)
        return QString();
    const QString answer = AskNumberPrompt(this, QStringLiteral("VoiceInput"), QStringLiteral("Stimme"));
    RegainFocus();
    return answer;
}
