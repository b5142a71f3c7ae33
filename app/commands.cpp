// The command table: the Ctrl+letter shortcuts, the enable rule, help, close, update.
#include "main.h"
#include "speech_control.h"
#include "view_commands.h"
#include "voice_selection.h"

#include "open_command.h"
#include "reading_command.h"
#include "scan_command.h"
#include "scanner_select.h"

#include <QAction>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include <exception>

struct TMainFM::Command {
    const char* name;  // null: a line of the help that belongs to no one key
    QKeySequence shortcut;
    const char* caption;
    std::function<void()> handler;  // null: the command does nothing
    bool guarded;                   // carries the enable rule acPauseUpdate
    const char* help;               // its line of the spoken help, in the help's order; null: none
    QList<QKeySequence> alternates = {};  // further keys for the same command
};

// The table in the order of the spoken help.
QList<TMainFM::Command> TMainFM::CommandTable()
{
    const auto run = [this](void (TMainFM::*handler)()) { return [this, handler] { (this->*handler)(); }; };
    return {
        {nullptr, {}, nullptr, {}, false,
         "Im folgenden werden Ihnen die Tastenkombinationen vorgelesen, um das Programm zu bedienen."},
        {"acScannerSelect", QKeySequence(Qt::CTRL | Qt::Key_A), "ScannerSelect", [this] {
             if (scannerSelection_)
                 scannerSelection_->Run();
         },
         true, "Drücken Sie STRG + A, um einen Scanner auszuwählen, die verfügbaren Scanner werden vorgelesen."},
        {"acScan", QKeySequence(Qt::CTRL | Qt::Key_N), "acScan", [this] {
             if (scan_)
                 session_->OpenKeepingText([this] { scan_->ScanPage(); });
         },
         true,
         "Drücken Sie STRG + N, um eine Seite zu scannen und vorzulesen."},
        {"acPause", QKeySequence(Qt::CTRL | Qt::Key_P), "acPause", [this] { speech_->Pause(); }, true,
         "Drücken Sie STRG + P, um die Sprachausgabe zu pausieren."},
        {"acResume", QKeySequence(Qt::CTRL | Qt::Key_R), "acResume", [this] { speech_->Resume(); }, true,
         "Drücken Sie STRG + R, um die Sprachausgabe fort zu setzen."},
        {"acStopSpeechText", QKeySequence(Qt::CTRL | Qt::Key_S), "acStopSpeechText",
         [this] { speech_->Stop(); }, false, "Drücken Sie STRG + S, um die Sprachausgabe zu stoppen."},
        {"acVorspulen", QKeySequence(Qt::CTRL | Qt::Key_W), "acVorspulen", [this] { speech_->SkipForward(); }, true,
         "Drücken Sie STRG + W, um im Text nach vorne zu springen."},
        {"acClose", QKeySequence(Qt::CTRL | Qt::Key_Q), "Close", run(&TMainFM::acCloseExecute), true,
         "Drücken Sie STRG + Q, um das Programm zu beenden."},
        {"acUpdate", QKeySequence(Qt::CTRL | Qt::Key_U), "acUpdate", run(&TMainFM::acUpdateExecute), false,
         "Drücken Sie STRG + U um die Update Seite zu besuchen."},
        {nullptr, {}, nullptr, {}, false,
         "Allgemein, warten Sie bei einer Eingabeaufforderung immer, bis zu Ende gesprochen wurde."},
        {"acOpenFile", QKeySequence(Qt::CTRL | Qt::Key_O), "acOpenFile", [this] { open_->Execute(); }, true,
         "Drücken Sie STRG + O, um eine Datei zu öffnen und vorzulesen."},
        {"acExport", QKeySequence(Qt::CTRL | Qt::Key_E), "acExport", [this] { exports_->ExportText(); }, true,
         "Drücken Sie STRG + E, um den Text als Textdatei und als Audiodatei zu speichern."},
        // The plus key of a German keyboard gives Ctrl+Plus, as does the number pad's; on
        // keyboards where plus needs Shift, its unshifted key "=" serves too.
        {"acFaster", QKeySequence(Qt::CTRL | Qt::Key_Plus), "acFaster", [this] { speech_->Faster(); }, false,
         "Drücken Sie STRG + Plus oder STRG + Minus, um schneller oder langsamer zu sprechen.",
         {QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        {"acSlower", QKeySequence(Qt::CTRL | Qt::Key_Minus), "acSlower", [this] { speech_->Slower(); }, false, nullptr},
        {"acVoiceSelect", QKeySequence(Qt::CTRL | Qt::Key_T), "acVoiceSelect", [this] { voiceSelection_->Select(); }, true,
         "Drücken Sie STRG + T, um eine Stimme auszuwählen."},
        {"acCancelSpeak", QKeySequence(Qt::CTRL | Qt::Key_B), "acCancelSpeak", [this] { speech_->Back(); }, true,
         "Drücken Sie STRG + B, um einen Satz zurück zu springen."},
        // Reading: refused under the input stop, except "where am I".
        {"acReadOn", QKeySequence(Qt::CTRL | Qt::Key_L), "acReadOn", [this] { session_->ReadOn(); }, true,
         "Drücken Sie STRG + L, um dort weiterzulesen, wo Sie aufgehört haben."},
        {"acNextParagraph", QKeySequence(Qt::CTRL | Qt::Key_Down), "acNextParagraph",
         [this] { session_->MoveAndRead(&Reader::nextParagraph, false); }, true,
         "Drücken Sie STRG + Pfeil nach unten oder oben, um zum nächsten oder vorigen Absatz zu springen."},
        {"acPreviousParagraph", QKeySequence(Qt::CTRL | Qt::Key_Up), "acPreviousParagraph",
         [this] { session_->MoveAndRead(&Reader::previousParagraph, false); }, true, nullptr},
        {"acNextPage", QKeySequence(Qt::CTRL | Qt::Key_PageDown), "acNextPage", [this] { session_->MoveAndRead(&Reader::nextPage, true); }, true,
         "Drücken Sie STRG + Bild ab oder Bild auf, um zur nächsten oder vorigen Seite zu springen."},
        {"acPreviousPage", QKeySequence(Qt::CTRL | Qt::Key_PageUp), "acPreviousPage",
         [this] { session_->MoveAndRead(&Reader::previousPage, true); }, true, nullptr},
        {"acGoToPage", QKeySequence(Qt::CTRL | Qt::Key_G), "acGoToPage", [this] { readingCommands_->GoToPage(); }, true,
         "Drücken Sie STRG + G, um zu einer Seite zu gehen."},
        {"acWhereAmI", QKeySequence(Qt::CTRL | Qt::Key_I), "acWhereAmI", [this] { Interject(session_->WhereAmI()); }, false,
         "Drücken Sie STRG + I, um zu hören, wo Sie im Text sind."},
        {"acFind", QKeySequence(Qt::CTRL | Qt::Key_F), "acFind", [this] { readingCommands_->Find(); }, true,
         "Drücken Sie STRG + F, um im Text zu suchen, und F3, um weiterzusuchen."},
        {"acFindNext", QKeySequence(Qt::Key_F3), "acFindNext", [this] { readingCommands_->FindNext(); }, true, nullptr},
        {"acSpell", QKeySequence(Qt::CTRL | Qt::Key_Z), "acSpell", [this] { readingCommands_->Spell(); }, true,
         "Drücken Sie STRG + Z, um das aktuelle Wort zu buchstabieren."},
        {"acDaisyExport", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), "acDaisyExport",
         [this] { exports_->ExportDaisy(); }, true,
         "Drücken Sie STRG + Umschalt + E, um den Text als DAISY-Hörbuch zu speichern."},
        {"acViewColors", QKeySequence(Qt::CTRL | Qt::Key_K), "acViewColors", [this] { viewCommands_->NextColors(); }, false,
         "Drücken Sie STRG + K für andere Farben und STRG + Umschalt + Plus oder Minus für eine größere oder kleinere "
         "Schrift."},
        // The reading view's print size. Shift with the plus and minus keys of a German keyboard
        // gives "*" and "_": under X11 such a press matches Ctrl+Shift+Plus (Minus) and
        // Ctrl+* (_) at once, so Ctrl+* (_) without Shift must stay unbound here or the press
        // would be ambiguous and do nothing; Ctrl+Shift+* (_) serves where the key arrives as
        // typed. The number pad's keys arrive as Ctrl+Shift+Plus (Minus).
        {"acViewLarger", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), "acViewLarger",
         [this] { viewCommands_->Larger(); }, false, nullptr, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Asterisk)}},
        {"acViewSmaller", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus), "acViewSmaller",
         [this] { viewCommands_->Smaller(); }, false, nullptr, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Underscore)}},
        // Structure: headings, tables, what is known about the document.
        {"acNextHeading", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down), "acNextHeading",
         [this] { session_->MoveToHeading(true); }, true,
         "Drücken Sie STRG + Umschalt + Pfeil nach unten oder oben, um zur nächsten oder vorigen Überschrift zu "
         "springen."},
        {"acPreviousHeading", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up), "acPreviousHeading",
         [this] { session_->MoveToHeading(false); }, true, nullptr},
        {"acCellRight", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right), "acCellRight",
         [this] { session_->MoveInTable(CellMove::Right); }, true,
         "Drücken Sie Alt + Umschalt + Pfeiltasten, um sich in einer Tabelle von Zelle zu Zelle zu bewegen."},
        {"acCellLeft", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left), "acCellLeft",
         [this] { session_->MoveInTable(CellMove::Left); }, true, nullptr},
        {"acCellBelow", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down), "acCellBelow",
         [this] { session_->MoveInTable(CellMove::Down); }, true, nullptr},
        {"acCellAbove", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up), "acCellAbove",
         [this] { session_->MoveInTable(CellMove::Up); }, true, nullptr},
        {"acAboutDocument", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), "acAboutDocument",
         [this] { Interject(session_->AboutDocument()); }, false,
         "Drücken Sie STRG + Umschalt + I, um die Angaben zum Dokument zu hören."},
        {"acBrailleTable", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), "acBrailleTable",
         run(&TMainFM::acBrailleTableExecute), false,
         "Drücken Sie STRG + Umschalt + B, um die Brailleschrift zu wechseln."},
        {"acHelp", QKeySequence(Qt::CTRL | Qt::Key_H), "acHelp", run(&TMainFM::acHelpExecute), true, nullptr},
    };
}

void TMainFM::CreateCommands()
{
    for (const Command& command : CommandTable()) {
        if (command.help)
            helpLines_ << QString::fromUtf8(command.help);
        if (!command.name)
            continue;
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
                RunCommand(handler);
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
        RunCommand(deferred_.takeFirst());
    }
}

void TMainFM::SetOpening(bool on)
{
    opening_ = on;
    SetInputStop(EingabeStop);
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
    SetReadingMode(false);
    StopSpeech();
    for (const QString& line : helpLines_)
        Announce(line, false);
}

// The page opens in the default browser; a failure passes silently.
void TMainFM::acUpdateExecute()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(PAGEVOX_UPDATE_URL)));
}
