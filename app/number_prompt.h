// The modal "Nummer" prompt of the spoken selections (scanner, voice, file), and what a typed
// answer chooses.
#pragma once

#include <QString>

class QWidget;

// Shows the prompt with the given object name and title (also its accessible name); the
// typed text, or empty when cancelled.
QString AskNumberPrompt(QWidget* parent, const QString& objectName, const QString& title);

// The entry a typed answer chooses among `count`: its index, or -1 with the sentence the user
// hears (none for a cancelled prompt; one for an answer that is not a number or too large).
struct NumberChoice {
    int index = -1;
    QString refusal;
};
NumberChoice ChooseByNumber(const QString& answer, int count);
