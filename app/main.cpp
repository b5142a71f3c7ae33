// Main window: construction, one-shot start-up, focus keeping and shutdown.
#include "main.h"

#include "ClientRoutines.h"
#include "SettingsFile.h"
#include "fmWaitU.h"
#include "open_command.h"
#include "reading_command.h"
#include "view_follower.h"
#include "page_feed.h"
#include "scan_command.h"
#include "scanner_select.h"
#include "single_instance.h"
#include "speech_port.h"
#include "speech_control.h"
#include "view_commands.h"
#include "voice_selection.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// A failure of start-up that carries the sentence the user hears.
class StartupError : public std::runtime_error {
public:
    explicit StartupError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace

TMainFM::TMainFM(const QString& executablePath, QWidget* parent)
    : QMainWindow(parent), executablePath_(executablePath)
{
    setObjectName(QStringLiteral("MainFM"));
    setWindowTitle(QStringLiteral("Velbrooks Scans Vorlesen"));
    setAccessibleName(windowTitle());
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    CreateCommands();

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(10, 10, 10, 10);
    LogMemo = new QPlainTextEdit(Panel2);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setAccessibleName(QStringLiteral("Protokoll"));
    LogMemo->setReadOnly(true);
    LogMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LogMemo->setFocusPolicy(Qt::StrongFocus);
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont(QStringLiteral("Tahoma"));
    memoFont.setPixelSize(16);
    LogMemo->setFont(memoFont);
    LogMemo->setPlainText(QStringLiteral("LogMemo"));
    LogMemo->installEventFilter(this);
    layout->addWidget(LogMemo);
    CreateReadingView();
    setCentralWidget(Panel2);
    setFocusProxy(LogMemo);

    Speech = new TSpVoice(this);
    speechPort_ = std::make_unique<SpeechPort>(*Speech);
    session_ = new ReadingSession(*this, *speechPort_, this);
    // The session's followers: the view, and the log, which names each page as it is heard.
    FollowSession(*readingView_, *session_);
    CreateBrailleLine();
    connect(session_, &ReadingSession::pageNameHeard, LogMemo, &QPlainTextEdit::appendPlainText);
    open_ = std::make_unique<OpenCommand>(*this, engine_, *session_);
    readingCommands_ = std::make_unique<ReadingCommands>(*this, *session_);
    speech_ = std::make_unique<SpeechControl>(*this, *session_);
    voiceSelection_ = std::make_unique<VoiceSelection>(*this);
    // The session follows first: the handler below processes events, which may deliver later sentences.
    connect(Speech, &TSpVoice::Sentence, this, [this](int stream, qint64, int character, int) {
        RunSlot([this, stream, character] { session_->Heard(stream, character); });
    });
    connect(Speech, &TSpVoice::Sentence, this, [this] { RunSlot([] { QCoreApplication::processEvents(); }); });
    connect(Speech, &TSpVoice::Word, this, [this](int stream, int character, int length) {
        RunSlot([=, this] { session_->HeardWord(stream, character, length); });
    });
    connect(Speech, &TSpVoice::OutputFellBack, this, [this] {
        RunSlot([this] {
            if (!closing_)
                Announce(QStringLiteral("Der Sprachserver ist nicht erreichbar, es wird die eingebaute Stimme verwendet."),
                         false);
        });
    });
    // The file is repaired before any value is read from it; the user hears of a repair after
    // the welcome. Values of a damaged file that could not be moved aside are not used.
    settingsCheck_ = RepairSettingsFile(kSettingsKey);
    if (settingsCheck_ != SettingsCheck::ResetFailed)
        speech_->LoadSettings();
    RestoreWindowGeometry();

    exports_ = new ExportCommands(
        *this, session_->document(), [this] { return session_->recognitionLeft(); },
        ExportHelperPathFor(executablePath_.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath_), this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    Timer1->setSingleShot(false);
    connect(Timer1, &QTimer::timeout, this, [this] { RunSlot([this] { Timer1Timer(); }); });
    Timer1->start();

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old == LogMemo)
            RunSlot([this, now] { LogMemoExit(now); });
    });

    FormCreate();
}

TMainFM::~TMainFM()
{
    FormDestroy();
}

void TMainFM::FormCreate() {}

namespace {
const QString kGeometrySetting = QStringLiteral("Window/Geometry");
}  // namespace

// The first start fills the screen, so that large print still shows whole lines; later starts
// take the size and place the window had when it closed.
void TMainFM::RestoreWindowGeometry()
{
    resize(784, 561);  // what leaving the maximised state gives the first time
    const QByteArray stored =
        settingsCheck_ == SettingsCheck::ResetFailed
            ? QByteArray()
            : QByteArray::fromBase64(ReadRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kGeometrySetting).toLatin1());
    if (stored.isEmpty() || !restoreGeometry(stored))
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Written when the window closes; the voice is gone by then, so a failure is only logged.
void TMainFM::StoreWindowGeometry()
{
    if (!WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kGeometrySetting,
                        QString::fromLatin1(saveGeometry().toBase64()))) {
        LogMemo->appendPlainText(kSettingsNotSaved);
        qWarning("Pagevox: %s", qPrintable(kSettingsNotSaved));
    }
}

QStringList TMainFM::logLines() const
{
    const QString text = LogMemo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TMainFM::Timer1Timer()
{
    Timer1->stop();
    if (closing_)
        return;
    timerFired_ = true;
    const bool ok = StartEngine();
    emit startupFinished(ok);
    if (ok && !closing_)
        StartBrailleLine();
    if (ok && !startupFile_.isEmpty() && !closing_)
        RunCommand([this] {
            InputStopGuard stop(*this);
            open_->OpenDocument(startupFile_);
        });
    // A failed start ends the program: closing the only window ends the message loop,
    // and the window's destruction shuts the engine down.
    if (!ok && !closing_)
        close();
}

QString TMainFM::EnginePathFor(const QString& programFile)
{
    return StripTrailingBackslash(QFileInfo(programFile).absolutePath()) + QStringLiteral("/bin/libnsocr.so");
}

QString TMainFM::ExportHelperPathFor(const QString& programFile)
{
    return StripTrailingBackslash(QFileInfo(programFile).absolutePath()) + QStringLiteral("/bin/pagevox-export");
}

bool TMainFM::StartEngine()
{
    SetInputStop(true);
    startupRan_ = true;
    LogMemo->clear();
    SetReadingMode(false);
    const QString path =
        EnginePathFor(executablePath_.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath_);
    bool result = false;
    try {
        engine_.NSOCR = std::make_unique<TNSOCR>(path);
        if (!engine_.NSOCR->IsDllLoaded())
            throw StartupError(QStringLiteral("Fehler, die OCR.DLL konnte nicht geladen werden. Abbruch!"));
        if (IsEngineError(engine_.NSOCR->Engine_InitializeAdvanced(engine_.CfgObj, engine_.OcrObj, engine_.ImgObj)))
            throw StartupError(QStringLiteral(
                "Fehler, die Konfigurationsdatei Config.dat konnte nicht initialisiert werden. Abbruch!"));
        engine_.NSOCR->Scan_Create(engine_.CfgObj, engine_.ScanObj);
        feed_ = new PageFeed(*engine_.NSOCR, engine_.ImgObj, this);
        connect(feed_, &PageFeed::pageDone, this,
                [this](int page, const QStringList& blocks, const QVector<int>& headings, bool unreadable,
                       const QVector<int>& kinds) {
            RunSlot([&] { session_->takePage(page, blocks, headings, unreadable, kinds); });
        });
        connect(feed_, &PageFeed::finished, this,
                [this](int result) { RunSlot([&] { session_->sourceEnded(PageFeed::EndOf(result)); }); });
        session_->setSource(feed_);
        // The scan fills the document through the feed's pages, held from reading by the frame of
        // Ctrl+N (OpenKeepingText), and reads it itself once the wait dialog has closed.
        scannerSelection_ = std::make_unique<ScannerSelection>(*this, engine_);
        scan_ = std::make_unique<ScanCommand>(*this, engine_, *feed_, *session_, [this](int n) { ReadBlock(n); });
        Announce(QStringLiteral("Willkommen zu Velbrooks Scans vorlesen, Version 1.3"), true);
        Announce(QStringLiteral("Drücken Sie STRG + H um eine Hilfe zu hören."), true);
        AnnounceSettingsCheck(settingsCheck_);
        session_->openPositions();
        result = true;
    } catch (const std::exception& e) {
        Announce(QString::fromUtf8(e.what()), true);
        result = false;
    }
    SetInputStop(false);
    return result;
}

// A damaged settings file has been moved aside: the user must know that the scanner
// choice is gone, or every Ctrl+N would say that none was ever made.
void TMainFM::AnnounceSettingsCheck(SettingsCheck check)
{
    if (check == SettingsCheck::Reset)
        Announce(QStringLiteral("Die Einstellungen waren beschädigt und wurden zurückgesetzt. Bitte wählen Sie "
                                "den Scanner mit STRG + A neu aus."),
                 true);
    else if (check == SettingsCheck::ResetFailed)
        Announce(kSettingsNotSaved, true);
}

void TMainFM::FormDestroy()
{
    if (feed_)
        feed_->cancel();
    Speech->Shutdown();
    session_->shutDown();
    session_->keepTextNow();
    if (!startupRan_)
        return;
    if (engine_.NSOCR) {
        engine_.NSOCR->Scan_Destroy(engine_.ScanObj);
        engine_.NSOCR->Engine_Uninitialize();
    }
}

void TMainFM::LogMemoExit(QWidget* now)
{
    if (now && now != LogMemo && now->window() == this)
        LogMemo->setFocus(Qt::OtherFocusReason);
}

void TMainFM::RegainFocus()
{
    if (closing_)
        return;
    activateWindow();
    LogMemo->setFocus(Qt::OtherFocusReason);
}

bool TMainFM::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LogMemo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) ? QString(QChar(13))
                                                                                          : key->text();
        // The block reader stops speech; a failure there is reported like any command's.
        for (QChar c : typed)
            RunCommand([this, c] { LogMemoKeyPress(c); });
    }
    return QMainWindow::eventFilter(watched, event);
}

// Closing at any moment ends the program cleanly: nothing new starts, speech stops at
// once (ending any waiting announcement), open dialogs are dismissed and a running
// recognition is cancelled. The nested operations then unwind, and the window's
// destruction shuts the engine down.
void TMainFM::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        StoreWindowGeometry();
        if (instance_)
            instance_->Close();  // a later start now opens its file itself
    }
    closing_ = true;
    deferred_.clear();
    Timer1->stop();
    session_->shutDown();
    session_->keepTextNow();
    Speech->Shutdown();
    exports_->Abort();
    if (fmWait)
        fmWait->CancelJob();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible())
            dialog->reject();
    }
    event->accept();
}
