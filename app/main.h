// The main window: owns the widgets, the voice, the engine session and the reading session,
// routes keys to the commands (each a unit of its subsystem's folder, given this window as its
// CommandHost) and is the one place its methods are defined: the files of app/.
#pragma once

#include "ClientRoutines.h"  // kSettingsNotSaved
#include "reading_session.h"
#include "TSpVoice.h"
#include "command_host.h"
#include "engine_session.h"
#include "export_commands.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class BrailleDisplay;
class BrailleLine;
class QPlainTextEdit;
class QTimer;
class QWidget;
class OpenCommand;
class ReadingCommands;
class PageFeed;
class SingleInstance;
class SpeechControl;
class VoiceSelection;
class ViewCommands;
struct SpokenList;
class ReadingView;
class TfmWait;
class VoicePort;
class ScanCommand;
class ScannerSelection;
enum class SettingsCheck;

class TMainFM : public QMainWindow, public CommandHost {
    Q_OBJECT
public:
    // executablePath: the program file whose folder holds bin/libnsocr.so; empty means
    // this process' own executable.
    explicit TMainFM(const QString& executablePath = QString(), QWidget* parent = nullptr);
    ~TMainFM() override;

    // Speech output: every message goes through Announce.
    void Announce(const QString& text, bool wait) override;
    void SpeakText(const QString& text, bool wait);
    void StopSpeech() override;
    // Waits, as a waiting announcement does, until everything queued has been spoken.
    void WaitForSpeech() override;
    void Interject(const QString& text) override;
    void AnnounceBetween(const QString& text) override;
    void Log(const QString& line) override;
    TSpVoice& Voice() override { return *Speech; }

    // The window's state, as commands see it.
    bool closing() const override { return closing_; }
    bool paused() const override;
    void SetInputStop(bool on) override;
    bool inputStopped() const override { return EingabeStop; }
    void SetOpening(bool on) override;
    void SetReadingMode(bool on) override;
    bool readingMode() const override { return LeseModusAn; }
    QWidget* dialogParent() override { return this; }
    void RegainFocus() override;
    int ChooseFromList(const SpokenList& list) override;
    void RunSlot(const std::function<void()>& handler) override;

    void ReadBlock(int n);

    // A document file to open once start-up has succeeded (the program's command line).
    void OpenOnStartup(const QString& file) { startupFile_ = file; }
    // Later starts of the program hand their file, or a request to come forward, to this
    // window (app/hand_over.cpp).
    void AcceptLaterStarts(SingleInstance& instance);

    // Observable state, for the tests and the accessibility layer.
    QPlainTextEdit* logView() const { return LogMemo; }
    ReadingView* readingView() const { return readingView_; }
    BrailleLine* brailleLine() const { return brailleLine_; }
    QStringList logLines() const;
    ReadingSession& session() const { return *session_; }
    Exporter* exporter() const { return exports_->exporter(); }
    DaisyExporter* daisyExporter() const { return exports_->daisyExporter(); }
    bool startupDone() const { return startupRan_; }
    TSpVoice* voice() const { return Speech; }
    const EngineSession& engine() const { return engine_; }
    QAction* action(const QString& name) const;

    // bin/libnsocr.so in the folder of the given program file.
    static QString EnginePathFor(const QString& programFile);
    // bin/pagevox-export in the folder of the given program file.
    static QString ExportHelperPathFor(const QString& programFile);

signals:
    // Start-up has finished (true) or failed (false).
    void startupFinished(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Start-up and shutdown (main.cpp)
    void FormCreate();
    void Timer1Timer();
    bool StartEngine();
    void FormDestroy();
    void LogMemoExit(QWidget* now);
    void RestoreWindowGeometry();
    void StoreWindowGeometry();
    void AnnounceSettingsCheck(SettingsCheck check);

    // Commands (commands.cpp)
    struct Command;
    QList<Command> CommandTable();
    void CreateCommands();
    bool acPauseUpdate() const;
    void RunCommand(const std::function<void()>& handler);
    void RunDeferredCommands();
    void acCloseExecute();
    void acHelpExecute();
    void acUpdateExecute();

    // Block reader (block_reader.cpp)
    void LogMemoKeyPress(QChar key);

    // Requests of later starts (app/hand_over.cpp)
    void TakeHandedOver();


    // Reading view: the view in the window (app/window_view.cpp)
    void CreateReadingView();

    // The braille line (app/window_braille.cpp)
    void CreateBrailleLine();
    void StartBrailleLine();
    void ShowOnBraille(const QString& message);
    void acBrailleTableExecute();




    EngineSession engine_;  // the engine binding and its handles
    QWidget* Panel2 = nullptr;
    QPlainTextEdit* LogMemo = nullptr;
    ReadingView* readingView_ = nullptr;
    std::unique_ptr<ViewCommands> viewCommands_;  // print size and colours
    BrailleDisplay* brailleDisplay_ = nullptr;    // brltty's display, when there is one
    BrailleLine* brailleLine_ = nullptr;          // the reading on it
    TSpVoice* Speech = nullptr;
    std::unique_ptr<SpeechControl> speech_;  // pause, resume, skip, stop, rate
    std::unique_ptr<VoiceSelection> voiceSelection_;
    QTimer* Timer1 = nullptr;
    QList<QAction*> actions_;

    std::unique_ptr<VoicePort> speechPort_;  // the voice as the session sees it
    ReadingSession* session_ = nullptr;      // the text being read, and the reading of it
    PageFeed* feed_ = nullptr;               // the pages of the document being recognised
    std::unique_ptr<OpenCommand> open_;      // Ctrl+O and files handed over
    std::unique_ptr<ReadingCommands> readingCommands_;  // Ctrl+G, Ctrl+F, F3, Ctrl+Z
    std::unique_ptr<ScannerSelection> scannerSelection_;  // Ctrl+A, made once the engine exists
    std::unique_ptr<ScanCommand> scan_;                   // Ctrl+N, made once the engine and the feed exist
    ExportCommands* exports_ = nullptr;  // Ctrl+E and Ctrl+Shift+E; a child of the window
    bool LeseModusAn = false;
    bool EingabeStop = false;
    QString currentKeys;

    QString executablePath_;
    QString startupFile_;
    SettingsCheck settingsCheck_{};  // what the repair at construction found
    QString handedFile_;        // handed over by a later start, opened when commands may run
    bool handedRaise_ = false;  // a later start without a file: say that the program runs
    bool timerFired_ = false;   // start-up has begun: commands may run (input stop aside)
    bool startupRan_ = false;   // the block list and the engine binding exist
    bool closing_ = false;      // the window is closing: nothing new is started
    bool opening_ = false;      // a document is being opened: commands pressed meanwhile wait for its end
    QList<std::function<void()>> deferred_;  // commands pressed during the opening, in order
    QStringList helpLines_;                  // the spoken help, from the command table
    QPointer<SingleInstance> instance_;    // takes later starts' requests while the window is open
};
