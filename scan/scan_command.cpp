// Scan and recognition (Ctrl+N): scan with the stored scanner, recognise behind the wait
// dialog, fill the block list and read the page or announce its blocks.
#include "main.h"

#include "ClientRoutines.h"
#include "document_messages.h"
#include "fmWaitU.h"
#include "scan_text.h"


#include <map>
#include <memory>
#include <stdexcept>

namespace {

// A failure of the recognition that carries the sentence the user hears.
class RecognitionError : public std::runtime_error {
public:
    explicit RecognitionError(const QString& message) : std::runtime_error(message.toStdString()) {}
};



}  // namespace

// A document being recognised goes on until a page has been scanned in its place.
void TMainFM::ScanPage()
{
    if (!session_->recognising() && engine_.HasImage())
        engine_.NSOCR->Img_Unload(engine_.ImgObj);
    const int stored = ReadRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerIndex"));
    if (stored < 0) {
        Announce(QStringLiteral("Es wurde kein Scanner ausgewählt, drücken Sie STRG + A um einen Scanner auszuwählen."),
                 true);
        return;
    }
    Announce(QStringLiteral("Es wird gescannt, bitte haben Sie etwas Geduld."), true);
    if (closing_)
        return;  // the window closed meanwhile: nothing is scanned for a closed program
    const int index = FindStoredScanner(stored);
    if (index < 0) {
        Announce(QStringLiteral("Der zuletzt gewählte Scanner wurde nicht gefunden. Bitte schalten Sie ihn ein oder "
                                "wählen Sie mit STRG + A einen anderen."),
                 true);
        return;
    }
    const int opened = RunOnEngineThread([this, index] {
        QString names;
        return engine_.NSOCR->Scan_Enumerate(engine_.ScanObj, names, index | NSOCR_SCAN_OPEN);
    });
    if (IsEngineError(opened)) {
        Announce(QStringLiteral("Der Scanner konnte nicht geöffnet werden."), true);
        return;
    }
    if (closing_)
        return;  // closed while the scanner was being opened: no scanner motion any more
    const int scanned = RunOnEngineThread(
        [this, index] { return engine_.NSOCR->Scan_ScanToImg(engine_.ScanObj, engine_.ImgObj, index, NSOCR_SCAN_GREY_ALL_PAGES); });
    if (IsEngineError(scanned)) {
        Announce(QStringLiteral("Fehler, es konnte nicht gescannt werden."), true);
        return;
    }
    session_->StopDocumentRecognition();
    if (closing_)
        return;
    Announce(QStringLiteral("Der Scan wird bearbeitet und der Text erkannt."), false);
    RecognizePage();
}

void TMainFM::RecognizePage()
{
    SetReadingMode(false);
    session_->NewDocument(Document::NewScanId(), 0);
    try {
        if (!engine_.HasImage())
            throw RecognitionError(QStringLiteral("OCR Fehler: Kein Bild gefunden, Abbruch!"));
        const int pages = engine_.NSOCR->Img_GetPageCount(engine_.ImgObj);
        if (IsEngineError(pages))
            throw RecognitionError(QStringLiteral("OCR Fehler: Es wurden keine Bilder übertragen, Abbruch!"));
        session_->NewDocument(session_->document().id(), pages);
        Announce(QStringLiteral("Gescannte Seitenanzahl: %1").arg(pages), true);
        RecognizeAndRead();
    } catch (const RecognitionError& e) {
        Announce(QString::fromUtf8(e.what()), true);
    }
}

// Recognises the image behind the wait dialog, fills the block list and reads it or
// announces its blocks. A failure is thrown with its sentence.
void TMainFM::RecognizeAndRead()
{
    // A refused start (page too large, out of memory) must not leave the wait dialog
    // reporting the previous page's job.
    if (const int started = engine_.NSOCR->Img_OCR(engine_.ImgObj, 0, 255, NSOCR_OCR_START); IsEngineError(started))
        throw RecognitionError(RecognitionFailureSentence(started));
    int result = 0;
    {
        if (!fmWait)
            fmWait = new TfmWait(this);
        std::unique_ptr<TfmWait> dialog(fmWait);
        struct ResetGlobal {
            ~ResetGlobal() { fmWait = nullptr; }
        } resetGlobal;
        if (closing_)
            dialog->CancelJob();
        else
            dialog->exec();
        dialog->EnsureJobEnded();
        result = dialog->res;
    }
    RegainFocus();
    if (IsEngineError(result))
        throw RecognitionError(RecognitionFailureSentence(result));
    ReadBlocks();
    SetReadingMode(true);
    const bool toldNoText = AnnouncePageFeedback();
    const int blocks = static_cast<int>(session_->textBuffer().size());
    if (blocks < 2) {
        if (!toldNoText || blocks > 0)
            ReadBlock(0);  // an empty page the user was told about is not read
    } else
        Announce(QStringLiteral("Die Seite enthält %1 Textblöcke, wählen Sie den gewünschten Block über die "
                                "Nummerntaste und drücken Eingabe. Drücken Sie 0 um den gesamten Text zu hören.")
                     .arg(blocks),
                 true);
}

// Hands the recognised blocks to the session, page by page; a block that can't be fetched or
// is empty is left out. An error result of the count means no blocks.
void TMainFM::ReadBlocks()
{
    const int count = engine_.NSOCR->Img_GetBlockCnt(engine_.ImgObj);
    if (IsEngineError(count))
        return;
    std::map<int, std::pair<QStringList, QVector<int>>> pages;
    for (int i = 0; i < count; ++i) {
        int block = 0;
        if (IsEngineError(engine_.NSOCR->Img_GetBlock(engine_.ImgObj, i, block)))
            continue;
        QString text;
        engine_.NSOCR->Blk_GetText(block, text, 0);
        text = JoinLines(text);
        if (text.isEmpty())
            continue;
        const int page = engine_.NSOCR->Blk_GetPage(block);
        const int heading = engine_.NSOCR->Blk_GetHeading(block);
        auto& [texts, headings] = pages[IsEngineError(page) || page < 0 ? 1 : page + 1];
        texts << text;
        headings << (IsEngineError(heading) ? 0 : heading);
    }
    for (const auto& [page, blocks] : pages)
        session_->takePage(page, blocks.first, blocks.second, false);
}
