// The command table: the Ctrl+letter shortcuts, the enable rule, help, close, update.
#include "main.h"

#include <QAction>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include <exception>

struct TMainFM::Command {
    const char* name;
    QKeySequence shortcut;
    const char* caption;
    void (TMainFM::*handler)();  // null: the command does nothing
    bool guarded;                // carries the enable rule acPauseUpdate
    QList<QKeySequence> alternates = {};  // further keys for the same command
};

void TMainFM::CreateCommands()
{
    const Command table[] = {
        {"acClose", QKeySequence(Qt::CTRL | Qt::Key_Q), "Close", &TMainFM::acCloseExecute, true},
        {"acHelp", QKeySequence(Qt::CTRL | Qt::Key_H), "acHelp", &TMainFM::acHelpExecute, true},
        {"acScannerSelect", QKeySequence(Qt::CTRL | Qt::Key_A), "ScannerSelect", &TMainFM::acScannerSelectExecute, true},
        {"acCancelSpeak", QKeySequence(Qt::CTRL | Qt::Key_B), "acCancelSpeak", &TMainFM::acCancelSpeakExecute, true},
        {"acScan", QKeySequence(Qt::CTRL | Qt::Key_N), "acScan", &TMainFM::acScanExecute, true},
        {"acStopSpeechText", QKeySequence(Qt::CTRL | Qt::Key_S), "acStopSpeechText", &TMainFM::acStopSpeechTextExecute, false},
        {"acPause", QKeySequence(Qt::CTRL | Qt::Key_P), "acPause", &TMainFM::acPauseExecute, true},
        {"acResume", QKeySequence(Qt::CTRL | Qt::Key_R), "acResume", &TMainFM::acResumeExecute, true},
        {"acVorspulen", QKeySequence(Qt::CTRL | Qt::Key_W), "acVorspulen", &TMainFM::acVorspulenExecute, true},
        {"acUpdate", QKeySequence(Qt::CTRL | Qt::Key_U), "acUpdate", &TMainFM::acUpdateExecute, false},
        {"acOpenFile", QKeySequence(Qt::CTRL | Qt::Key_O), "acOpenFile", &TMainFM::acOpenFileExecute, true},
        {"acExport", QKeySequence(Qt::CTRL | Qt::Key_E), "acExport", &TMainFM::acExportExecute, true},
        // The plus key of a German keyboard gives Ctrl+Plus, as does the number pad's; on
        // keyboards where plus needs Shift, its unshifted key "=" serves too.
        {"acFaster", QKeySequence(Qt::CTRL | Qt::Key_Plus), "acFaster", &TMainFM::acFasterExecute, false,
         {QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        {"acSlower", QKeySequence(Qt::CTRL | Qt::Key_Minus), "acSlower", &TMainFM::acSlowerExecute, false},
        {"acVoiceSelect", QKeySequence(Qt::CTRL | Qt::Key_T), "acVoiceSelect", &TMainFM::acVoiceSelectExecute, true},
        // Reading: refused under the input stop, except "where am I".
        {"acReadOn", QKeySequence(Qt::CTRL | Qt::Key_L), "acReadOn", &TMainFM::acReadOnExecute, true},
        {"acNextParagraph", QKeySequence(Qt::CTRL | Qt::Key_Down), "acNextParagraph", &TMainFM::acNextParagraphExecute, true},
        {"acPreviousParagraph", QKeySequence(Qt::CTRL | Qt::Key_Up), "acPreviousParagraph",
         &TMainFM::acPreviousParagraphExecute, true},
        {"acNextPage", QKeySequence(Qt::CTRL | Qt::Key_PageDown), "acNextPage", &TMainFM::acNextPageExecute, true},
        {"acPreviousPage", QKeySequence(Qt::CTRL | Qt::Key_PageUp), "acPreviousPage", &TMainFM::acPreviousPageExecute, true},
        {"acGoToPage", QKeySequence(Qt::CTRL | Qt::Key_G), "acGoToPage", &TMainFM::acGoToPageExecute, true},
        {"acWhereAmI", QKeySequence(Qt::CTRL | Qt::Key_I), "acWhereAmI", &TMainFM::acWhereAmIExecute, false},
        {"acFind", QKeySequence(Qt::CTRL | Qt::Key_F), "acFind", &TMainFM::acFindExecute, true},
        {"acFindNext", QKeySequence(Qt::Key_F3), "acFindNext", &TMainFM::acFindNextExecute, true},
        {"acSpell", QKeySequence(Qt::CTRL | Qt::Key_Z), "acSpell", &TMainFM::acSpellExecute, true},
        {"acDaisyExport", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), "acDaisyExport", &TMainFM::acDaisyExportExecute,
         true},
        // The reading view's print size. Shift with the plus and minus keys of a German keyboard
        // gives "*" and "_": under X11 such a press matches Ctrl+Shift+Plus (Minus) and
        // Ctrl+* (_) at once, so Ctrl+* (_) without Shift must stay unbound here or the press
        // would be ambiguous and do nothing; Ctrl+Shift+* (_) serves where the key arrives as
        // typed. The number pad's keys arrive as Ctrl+Shift+Plus (Minus).
        {"acViewLarger", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), "acViewLarger",
         &TMainFM::acViewLargerExecute, false, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Asterisk)}},
        {"acViewSmaller", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus), "acViewSmaller",
         &TMainFM::acViewSmallerExecute, false, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Underscore)}},
        {"acViewColors", QKeySequence(Qt::CTRL | Qt::Key_K), "acViewColors", &TMainFM::acViewColorsExecute, false},
    };
    for (const Command& command : table) {
        const QList<QKeySequence> shortcuts = QList<QKeySequence>{command.shortcut} + command.alternates;
        // A key given to two commands would run neither: a table with one is never shipped.
        for (const QAction* existing : actions_)
            for (const QKeySequence& key : shortcuts)
                if (existing->shortcuts().contains(key))
                    qFatal("%s: the shortcut %s is used twice", command.name, qPrintable(key.toString()));
        auto* action = new QAction(QString::fromLatin1(command.caption), this);
        action->setObjectName(QString::fromLatin1(command.name));
        action->setShortcuts(shortcuts);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setProperty("guarded", command.guarded);
        if (command.handler) {
            const auto handler = command.handler;
            const bool guarded = command.guarded;
            connect(action, &QAction::triggered, this, [this, handler, guarded] {
                // The enable rule is evaluated at the moment of use. A command pressed while a
                // document is being opened is carried out once the opening has ended.
                if (guarded && !acPauseUpdate()) {
                    if (opening_ && timerFired_ && !closing_)
                        deferred_.append(handler);
                    return;
                }
                RunCommand([this, handler] { (this->*handler)(); });
            });
        }
        addAction(action);
        actions_.append(action);
    }
    SetInputStop(EingabeStop);
}

QAction* TMainFM::action(const QString& name) const
{
    for (QAction* a : actions_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Commands pressed before start-up has begun are refused like those under the input stop.
bool TMainFM::acPauseUpdate() const { return timerFired_ && !EingabeStop && !closing_; }

// Guarded commands are refused under the input stop; during a document's opening their keys
// stay live so that they can wait for its end.
void TMainFM::SetInputStop(bool on)
{
    EingabeStop = on;
    const bool enabled = acPauseUpdate();
    const bool waiting = opening_ && timerFired_ && !closing_;
    for (QAction* a : actions_)
        if (a->property("guarded").toBool())
            a->setEnabled(enabled || waiting);
    if (enabled && (!handedFile_.isEmpty() || handedRaise_))
        QTimer::singleShot(0, this, [this] { TakeHandedOver(); });
    if (enabled && !deferred_.isEmpty())
        QTimer::singleShot(0, this, [this] { RunDeferredCommands(); });
}

// The commands pressed during an opening, in the order pressed; one that holds the input stop
// (a prompt) ends before the next starts.
void TMainFM::RunDeferredCommands()
{
    while (!deferred_.isEmpty() && acPauseUpdate()) {
        const auto handler = deferred_.takeFirst();
        RunCommand([this, handler] { (this->*handler)(); });
    }
}

// Digits typed but not confirmed belong to the reading session that ends here.
void TMainFM::SetReadingMode(bool on)
{
    if (!on)
        currentKeys.clear();
    LeseModusAn = on;
}

// A failure that a command does not handle itself ends the command and is shown in a
// message box, neither spoken nor logged; the program goes on.
void TMainFM::RunCommand(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        if (!closing_) {
            QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
            RegainFocus();
        }
    }
}

// A slot reached from a signal, a timer or a helper process is guarded as a command is,
// so that no failure escapes into the event loop: a voice failure is logged as SpeakText
// logs it (the work the slot reports on goes on), any other failure ends like a command's.
void TMainFM::RunSlot(const std::function<void()>& handler)
{
    RunCommand([this, &handler] {
        try {
            handler();
        } catch (const SpeechError& e) {
            LogMemo->appendPlainText(QStringLiteral("Speak Error: ") + QString::fromUtf8(e.what()));
        }
    });
}

void TMainFM::acCloseExecute()
{
    StopSpeech();
    Announce(QStringLiteral("Vielen Dank das Sie das Programm benutzt haben."), true);
    close();
}

void TMainFM::acHelpExecute()
{
    static const char* const help[] = {
        "Im folgenden werden Ihnen die Tastenkombinationen vorgelesen, um das Programm zu bedienen.",
        "Drücken Sie STRG + A, um einen Scanner auszuwählen, die verfügbaren Scanner werden vorgelesen.",
        "Drücken Sie STRG + N, um eine Seite zu scannen und vorzulesen.",
        "Drücken Sie STRG + P, um die Sprachausgabe zu pausieren.",
        "Drücken Sie STRG + R, um die Sprachausgabe fort zu setzen.",
        "Drücken Sie STRG + S, um die Sprachausgabe zu stoppen.",
        "Drücken Sie STRG + W, um im Text nach vorne zu springen.",
        "Drücken Sie STRG + Q, um das Programm zu beenden.",
        "Drücken Sie STRG + U um die Update Seite zu besuchen.",
        "Allgemein, warten Sie bei einer Eingabeaufforderung immer, bis zu Ende gesprochen wurde.",
        "Drücken Sie STRG + O, um eine Datei zu öffnen und vorzulesen.",
        "Drücken Sie STRG + E, um den Text als Textdatei und als Audiodatei zu speichern.",
        "Drücken Sie STRG + Plus oder STRG + Minus, um schneller oder langsamer zu sprechen.",
        "Drücken Sie STRG + T, um eine Stimme auszuwählen.",
        "Drücken Sie STRG + B, um einen Satz zurück zu springen.",
        "Drücken Sie STRG + L, um dort weiterzulesen, wo Sie aufgehört haben.",
        "Drücken Sie STRG + Pfeil nach unten oder oben, um zum nächsten oder vorigen Absatz zu springen.",
        "Drücken Sie STRG + Bild ab oder Bild auf, um zur nächsten oder vorigen Seite zu springen.",
        "Drücken Sie STRG + G, um zu einer Seite zu gehen.",
        "Drücken Sie STRG + I, um zu hören, wo Sie im Text sind.",
        "Drücken Sie STRG + F, um im Text zu suchen, und F3, um weiterzusuchen.",
        "Drücken Sie STRG + Z, um das aktuelle Wort zu buchstabieren.",
        "Drücken Sie STRG + Umschalt + E, um den Text als DAISY-Hörbuch zu speichern.",
        "Drücken Sie STRG + K für andere Farben und STRG + Umschalt + Plus oder Minus für eine größere oder kleinere Schrift.",
    };
    SetReadingMode(false);
    StopSpeech();
    for (const char* line : help)
        Announce(QString::fromUtf8(line), false);
}

// The page opens in the default browser; a failure passes silently.
void TMainFM::acUpdateExecute()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(PAGEVOX_UPDATE_URL)));
}
