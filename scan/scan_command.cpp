#include "scan_command.h"

#include "ClientRoutines.h"
#include "command_host.h"
#include "document_messages.h"
#include "engine_session.h"
#include "fmWaitU.h"
#include "page_feed.h"
#include "page_feedback.h"
#include "reading_session.h"
#include "scanner_select.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// A failure of the recognition that carries the sentence the user hears.
class RecognitionError : public std::runtime_error {
public:
    explicit RecognitionError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace

ScanCommand::ScanCommand(CommandHost& host, EngineSession& engine, PageFeed& feed, ReadingSession& session,
                         std::function<void(int n)> readBlock)
    : host_(host), engine_(engine), feed_(feed), session_(session), readBlock_(std::move(readBlock))
{
}

void ScanCommand::ScanPage()
{
    if (!session_.recognising() && engine_.HasImage())
        engine_.NSOCR->Img_Unload(engine_.ImgObj);
    const int stored = ReadRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerIndex"));
    if (stored < 0) {
        host_.Announce(
            QStringLiteral("Es wurde kein Scanner ausgewählt, drücken Sie STRG + A um einen Scanner auszuwählen."),
            true);
        return;
    }
    host_.Announce(QStringLiteral("Es wird gescannt, bitte haben Sie etwas Geduld."), true);
    if (host_.closing())
        return;  // the window closed meanwhile: nothing is scanned for a closed program
    const int index = FindStoredScanner(engine_, stored);
    if (index < 0) {
        host_.Announce(QStringLiteral("Der zuletzt gewählte Scanner wurde nicht gefunden. Bitte schalten Sie ihn ein "
                                      "oder wählen Sie mit STRG + A einen anderen."),
                       true);
        return;
    }
    const int opened = RunOnEngineThread([this, index] {
        QString names;
        return engine_.NSOCR->Scan_Enumerate(engine_.ScanObj, names, index | NSOCR_SCAN_OPEN);
    });
    if (IsEngineError(opened)) {
        host_.Announce(QStringLiteral("Der Scanner konnte nicht geöffnet werden."), true);
        return;
    }
    if (host_.closing())
        return;  // closed while the scanner was being opened: no scanner motion any more
    const int scanned = RunOnEngineThread([this, index] {
        return engine_.NSOCR->Scan_ScanToImg(engine_.ScanObj, engine_.ImgObj, index, NSOCR_SCAN_GREY_ALL_PAGES);
    });
    if (IsEngineError(scanned)) {
        host_.Announce(QStringLiteral("Fehler, es konnte nicht gescannt werden."), true);
        return;
    }
    session_.StopDocumentRecognition();
    if (host_.closing())
        return;
    host_.Announce(QStringLiteral("Der Scan wird bearbeitet und der Text erkannt."), false);
    RecognizePage();
}

// The old text is gone from here on, also when the recognition fails.
void ScanCommand::RecognizePage()
{
    host_.SetReadingMode(false);
    session_.NewDocument(Document::NewScanId(), 0);
    try {
        if (!engine_.HasImage())
            throw RecognitionError(QStringLiteral("OCR Fehler: Kein Bild gefunden, Abbruch!"));
        const int pages = engine_.NSOCR->Img_GetPageCount(engine_.ImgObj);
        if (IsEngineError(pages))
            throw RecognitionError(QStringLiteral("OCR Fehler: Es wurden keine Bilder übertragen, Abbruch!"));
        session_.NewDocument(Document::NewScanId(), pages);
        host_.Announce(QStringLiteral("Gescannte Seitenanzahl: %1").arg(pages), true);
        RecognizeAndRead();
    } catch (const RecognitionError& e) {
        host_.Announce(QString::fromUtf8(e.what()), true);
    }
}

// Recognises the image behind the wait dialog; the feed fills the document meanwhile. Then
// reads it or announces its blocks. A failure is thrown with its sentence.
void ScanCommand::RecognizeAndRead()
{
    // A refused start (page too large, out of memory) must not leave the wait dialog
    // reporting the previous page's job.
    if (const int started = feed_.startScan(); IsEngineError(started))
        throw RecognitionError(RecognitionFailureSentence(started));
    int result = 0;
    {
        if (!fmWait)
            fmWait = new TfmWait(host_.dialogParent(), feed_, host_);
        std::unique_ptr<TfmWait> dialog(fmWait);
        struct ResetGlobal {
            ~ResetGlobal() { fmWait = nullptr; }
        } resetGlobal;
        if (host_.closing())
            dialog->CancelJob();
        else
            dialog->exec();
        dialog->EnsureJobEnded();
        result = dialog->res;
    }
    host_.RegainFocus();
    if (IsEngineError(result))
        throw RecognitionError(RecognitionFailureSentence(result));
    host_.SetReadingMode(true);
    const bool toldNoText = AnnouncePageFeedback(engine_, host_);
    const int blocks = static_cast<int>(session_.textBuffer().size());
    if (blocks < 2) {
        if (!toldNoText || blocks > 0)
            readBlock_(0);  // an empty page the user was told about is not read
    } else
        host_.Announce(QStringLiteral("Die Seite enthält %1 Textblöcke, wählen Sie den gewünschten Block über die "
                                      "Nummerntaste und drücken Eingabe. Drücken Sie 0 um den gesamten Text zu hören.")
                           .arg(blocks),
                       true);
}
