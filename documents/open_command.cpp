// Opening a document (Ctrl+O): the readable files of the documents and downloads folders are
// read out, newest first, the user types one's number, and the document is read while it is
// recognised (document_reading.cpp). A file that cannot be opened is named in words, and what
// was read before stays readable.
#include "main.h"

#include "ClientRoutines.h"
#include "document_messages.h"
#include "file_list.h"

#include "spoken_list.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

namespace {
const QString kOpening = QStringLiteral("Das Dokument wird geöffnet.");
constexpr int kOpeningAfterMs = 1000;
constexpr int kListedFiles = 20;
const QString kRepeatHint = QStringLiteral("Möchten Sie die Dateiauswahl wiederholen? Drücken Sie bitte erneut STRG + O .");
}  // namespace

void TMainFM::acOpenFileExecute() { OpenKeepingText([this] { SelectFile(); }); }

// The frame of Ctrl+O, Ctrl+N and a handed file around getting a new text. Reading stops; a
// document still being recognised goes on taking its pages, without reading them, until the new
// text is there. One that opened nothing leaves the previous text as it was, readable, and its
// recognition running.
void TMainFM::OpenKeepingText(const std::function<void()>& open)
{
    InputStopGuard stop(*this);
    const bool wasReading = LeseModusAn;
    SetReadingMode(false);
    StopSpeech();
    awaitedPage_ = 0;  // reading has stopped: a page waited for is not read when it comes
    holdReading_ = true;
    {
        const auto held = qScopeGuard([this] { holdReading_ = false; });
        open();
    }
    if (closing_)
        return;
    if (endedWhileHeld_)  // the old document's recognition ended meanwhile
        DocumentRecognitionEnded(*std::exchange(endedWhileHeld_, std::nullopt));
    if (wasReading && !LeseModusAn && !TextBuffer.isEmpty())
        SetReadingMode(true);
}

void TMainFM::SelectFile()
{
    // One more than is read out, to know whether more files exist.
    QList<DocumentFile> files = ListDocumentFiles(DocumentFolders(), kListedFiles + 1);
    const bool more = files.size() > kListedFiles;
    if (more)
        files.resize(kListedFiles);
    if (files.isEmpty()) {
        Announce(QStringLiteral("Es wurde keine Datei gefunden. Legen Sie Dokumente in den Ordner Dokumente oder "
                                "Downloads."),
                 true);
        return;
    }
    Announce(QStringLiteral("Die Dateien werden jetzt vorgelesen, die neueste zuerst, anschließend werden Sie "
                            "aufgefordert, die Nummer einzugeben."),
             true);
    const QDateTime now = QDateTime::currentDateTime();
    SpokenList list{{}, {}, QStringLiteral("FileInput"), QStringLiteral("Datei"), kRepeatHint};
    for (int i = 0; i < files.size(); ++i)
        list.entries << FileAnnouncement(i, files.at(i), now);
    if (more)
        list.afterwards << QStringLiteral("Es gibt weitere Dateien; die %1 neuesten wurden genannt.").arg(kListedFiles);
    const int n = ChooseFromList(list);
    if (n < 0)
        return;
    OpenDocument(files.at(n).path);
}

// Opens the file in the engine (parsed in its worker, not here) and reads it. On failure
// the image and the block list keep what they held, and a document being recognised goes on.
void TMainFM::OpenDocument(const QString& path)
{
    if (closing_)
        return;
    // Keys pressed until the opening sentences have been said wait for their end.
    opening_ = true;
    SetInputStop(EingabeStop);
    const auto opened = qScopeGuard([this] {
        opening_ = false;
        SetInputStop(EingabeStop);
    });
    // An open that takes longer than a second is announced: the user hears that work goes on.
    QTimer slow;
    slow.setSingleShot(true);
    connect(&slow, &QTimer::timeout, this, [this] { RunSlot([this] { Announce(kOpening, false); }); });
    slow.start(kOpeningAfterMs);
    QString id;  // the hash of the file's bytes: the same document wherever it lies
    const int pages = RunOnEngineThread([this, path, &id] {
        id = Document::FileId(path);
        return engine_.NSOCR->Img_OpenDocument(engine_.ImgObj, path);
    });
    slow.stop();
    if (IsEngineError(pages) || pages <= 0) {
        Announce(DocumentOpenFailure(pages), true);
        return;
    }
    StopDocumentRecognition();  // the engine holds the new file in place of the one recognised
    // Recognition starts at once, behind the sentences; reading waits for their end.
    openingId_ = id;
    const std::optional<StoredPosition> stored = positions_.find(id);
    holdReading_ = true;
    ReadWhileRecognising(pages, stored);
    Announce(DocumentPagesSentence(pages), true);
    if (stored)
        Announce(QStringLiteral("Zuletzt gelesen: Seite %1.").arg(std::max(stored->page, 1)), true);
    holdReading_ = false;
    if (closing_)
        return;
    if (endedWhileHeld_) {
        DocumentRecognitionEnded(*std::exchange(endedWhileHeld_, std::nullopt));
        return;
    }
    if (!document_.isEmpty())
        SetReadingMode(true);
    if (awaitedPage_ > 0)
        ReadAwaitedPage();
}
