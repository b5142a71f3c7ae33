// Scanner selection (Ctrl+A): the scanners are read out with their numbers, the user
// types one, and the choice is stored.
#include "main.h"

#include "ClientRoutines.h"
#include "scan_text.h"

#include <QInputDialog>
#include <QLineEdit>

namespace {
const QString kNoScanner = QStringLiteral("Es wurde kein Scanner gefunden, Abbruch!");
const QString kRepeatHint = QStringLiteral("Möchten Sie die Scannerauswahl wiederholen? Drücken Sie bitte erneut STRG + A .");
}  // namespace

void TMainFM::acScannerSelectExecute()
{
    InputStopGuard stop(*this);
    SetReadingMode(false);
    StopSpeech();
    SelectScanner();
}

void TMainFM::SelectScanner()
{
    QString names;
    const int result = RunOnEngineThread([this, &names] { return NSOCR->Scan_Enumerate(ScanObj, names, 0); });
    if (IsEngineError(result)) {
        Announce(kNoScanner, false);
        return;
    }
    const QStringList scanners = SplitScannerNames(names);
    Announce(QStringLiteral("Die verfügbaren Scanner werden jetzt vorgelesen, anschließend werden Sie "
                            "aufgefordert, die Nummer einzugeben."),
             true);
    if (scanners.isEmpty()) {
        Announce(kNoScanner, true);
        return;
    }
    for (int i = 0; i < scanners.size() && !closing_; ++i)
        Announce(QStringLiteral("Scanner Nummer %1, %2").arg(QString::number(i), scanners.at(i)), true);
    const int last = ReadRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerIndex"));
    if (last >= 0 && last < scanners.size())
        Announce(QStringLiteral("Der zuletzt verwendete Scanner war %1, möchten Sie diesen Scanner weiter "
                                "verwenden, drücken Sie ESC bei der Scannerauswahl")
                     .arg(scanners.at(last)),
                 true);
    Announce(QStringLiteral("Geben Sie jetzt die Nummer ein und drücken Eingabe oder drücken Sie ESC um abzubrechen."),
             false);
    const QString answer = AskScannerNumber();
    if (answer.isEmpty()) {
        Announce(kRepeatHint, true);
        return;
    }
    if (!IsNumber(answer)) {
        Announce(QStringLiteral("Die Eingabe ist keine Zahl, Sie haben %1 eingegeben. Abbruch!").arg(answer), true);
        Announce(kRepeatHint, true);
        return;
    }
    bool fits = false;
    const int n = answer.toInt(&fits, 10);  // digits beyond 32 bits count as too large
    if (!fits || n >= scanners.size()) {
        Announce(QStringLiteral("Die eingegebene Zahl ist zu groß, Sie haben %1 eingegeben. Abbruch!").arg(answer), true);
        Announce(kRepeatHint, true);
        return;
    }
    const QString chosen = scanners.at(n);
    Announce(QStringLiteral("Der Scanner, %1, wird jetzt verwendet.").arg(chosen), true);
    WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerIndex"), n);
    WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerName"), chosen);
}

// The modal number prompt; empty when cancelled or when the window is closing.
QString TMainFM::AskScannerNumber()
{
    if (closing_)
        return QString();
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ScannerInput"));
    dialog.setWindowTitle(QStringLiteral("Scanner"));
    dialog.setLabelText(QStringLiteral("Nummer"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(QString());
    dialog.setAccessibleName(QStringLiteral("Scanner"));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    RegainFocus();
    return accepted ? dialog.textValue() : QString();
}
