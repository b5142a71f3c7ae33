// The modal "Nummer" prompt of the spoken selections (scanner, voice).
#pragma once

#include <QString>

class QWidget;

// Shows the prompt with the given object name and title (also its accessible name); the
// typed text, or empty when cancelled.
QString AskNumberPrompt(QWidget* parent, const QString& objectName, const QString& title);
