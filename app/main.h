// The main window: owns all state of the program. Its methods are spread over the
// files of app/ (start-up, commands, speech control, block reader) and scan/
// (scanner selection, scan and recognition).
#pragma once

#include "ClientRoutines.h"
#include "Document.h"
#include "PositionStore.h"
#include "Reader.h"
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
class QPlainTextEdit;
class QTimer;
class QWidget;
class PageFeed;
class SingleInstance;
class SpeechControl;
class VoiceSelection;
struct SpokenList;
class ReadingView;
class TfmWait;
class ViewCommands;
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
    QStringList logLines() const;
    const QStringList& textBuffer() const { return TextBuffer; }
    const QVector<int>& textBufferPages() const { return TextBufferPages; }
    const Document& document() const { return document_; }
    const Reader& reader() const { return reader_; }
    Exporter* exporter() const { return exports_->exporter(); }
    DaisyExporter* daisyExporter() const { return exports_->daisyExporter(); }
    bool startupDone() const { return startupRan_; }
    bool recognising() const { return Recognising(); }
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
    friend class TfmWait;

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

    // Scanner selection (scan/scanner_select.cpp)
    void acScannerSelectExecute();
    void SelectScanner();
    bool StoreScannerChoice(int index, const QString& name);
    int FindStoredScanner(int storedIndex);

    // Scan and recognition (scan/scan_command.cpp)
    void acScanExecute();
    void ScanPage();
    void RecognizePage();
    void RecognizeAndRead();
    void ReadBlocks();
    bool AnnouncePageFeedback();  // scan/page_feedback.cpp

    // Documents (documents/open_command.cpp)
    void acOpenFileExecute();
    void SelectFile();
    void OpenDocument(const QString& path);
    void OpenKeepingText(const std::function<void()>& open);

    // Reading a document while it is recognised (documents/document_reading.cpp)
    void ReadWhileRecognising(int pages, const std::optional<StoredPosition>& stored);
    void DocumentPageDone(int page, const QStringList& blocks, const QVector<int>& headings, bool unreadable);
    void DocumentRecognitionEnded(int result);
    void StopDocumentRecognition();
    void WaitForPage(int page);
    bool WaitForPageOnTheWay(int from, ReaderMove moved, ReadingPosition before);
    void ReadAwaitedPage();
    void StartAwaitedReading(int page);
    void RefreshBlockList();
    bool Recognising() const;
    QString RecognitionLeft() const;

    // Requests of later starts (app/hand_over.cpp)
    void TakeHandedOver();


    // Reading: moving through the text and following the voice (app/reading_command.cpp)
    void acReadOnExecute();
    void acNextParagraphExecute();
    void acPreviousParagraphExecute();
    void acNextPageExecute();
    void acPreviousPageExecute();
    void acGoToPageExecute();
    void acWhereAmIExecute();
    void MoveAndRead(ReaderMove (Reader::*move)(), bool namePage);
    void ReadFromPosition(bool namePage, bool toEnd);
    void FeedReading();
    void ReaderHeard(int stream, int characterPosition);
    void ReaderHeardWord(int stream, int characterPosition, int length);
    void NewDocument(const QString& id, int pages);
    void DocumentFilled();
    void OpenPositionStore();
    void SavePosition();
    void KeepLastText();
    void WritePositions();
    ReadingPosition StoredPlace(const StoredPosition& stored) const;
    // Finding a word (app/find_command.cpp)
    void acFindExecute();
    void acFindNextExecute();
    void FindAndRead();
    QString AskSearchTerm();
    // Spelling the word being heard (app/spell_command.cpp)
    void acSpellExecute();

    // Reading view: the view in the window and what it shows (app/view_commands.cpp)
    void CreateReadingView();
    void ShowTextBuffer();
    void ShowArrivedPage(int at, int added, int page);
    void ShowHeardSentence();
    void ShowHeardWord(TextPlace word, int length);




    EngineSession engine_;  // the engine binding and its handles
    QWidget* Panel2 = nullptr;
    QPlainTextEdit* LogMemo = nullptr;
    ReadingView* readingView_ = nullptr;
    std::unique_ptr<ViewCommands> viewCommands_;  // print size and colours
    TSpVoice* Speech = nullptr;
    std::unique_ptr<SpeechControl> speech_;  // pause, resume, skip, stop, rate
    std::unique_ptr<VoiceSelection> voiceSelection_;
    QTimer* Timer1 = nullptr;
    QList<QAction*> actions_;

    QStringList TextBuffer;        // the block list: the document's text blocks, running heads left out
    QVector<int> TextBufferPages;  // the 1-based page of each entry of TextBuffer
    Document document_;            // what TextBuffer and TextBufferPages are filled from
    Reader reader_{document_};
    PositionStore positions_;
    QTimer* positionTimer_ = nullptr;
    bool positionFailureTold_ = false;
    QString openingId_;            // identity of the document being opened
    PageFeed* feed_ = nullptr;     // the pages of the document being recognised
    int awaitedPage_ = 0;          // reading starts on this page once it is recognised; 0: none
    bool namePageWhenReady_ = false;  // the awaited page is named when its reading starts (a move)
    bool holdReading_ = false;              // arriving pages are not read yet: a new text is being got, or
                                            // the document's opening sentences are being said
    std::optional<int> endedWhileHeld_;     // the recognition's result, if it ended meanwhile
    std::optional<StoredPosition> resume_;  // where the document was left, for its first reading
    QString searchTerm_;           // the last term searched for, for F3
    ExportCommands* exports_ = nullptr;  // Ctrl+E and Ctrl+Shift+E; a child of the window
    bool LeseModusAn = false;
    bool EingabeStop = false;
    QString currentKeys;
    QElapsedTimer lastSpell_;  // the last Ctrl+Z
    QString lastSpelled_;      // and the word it spelled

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
