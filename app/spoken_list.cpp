// Reads a spoken list out and asks for one entry's number.
#include "spoken_list.h"

#include "main.h"
#include "number_prompt.h"

int TMainFM::ChooseFromList(const SpokenList& list)
{
    for (int i = 0; i < list.entries.size() && !closing_; ++i) {
        if (list.aroundEntry)
            list.aroundEntry(i);
        Announce(list.entries.at(i), true);
    }
    if (list.aroundEntry)
        list.aroundEntry(-1);
    for (const QString& line : list.afterwards)
        if (!line.isEmpty())
            Announce(line, true);
    Announce(QStringLiteral("Geben Sie jetzt die Nummer ein und drücken Eingabe oder drücken Sie ESC um abzubrechen."),
             false);
    // The modal prompt; no answer when the window is closing.
    QString answer;
    if (!closing_) {
        answer = AskNumberPrompt(this, list.promptName, list.promptTitle);
        RegainFocus();
    }
    const NumberChoice choice = ChooseByNumber(answer, int(list.entries.size()));
    if (choice.index < 0) {
        if (!choice.refusal.isEmpty())
            Announce(choice.refusal, true);
        Announce(list.repeatHint, true);
    }
    return choice.index;
}
