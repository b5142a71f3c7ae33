// Opening a document (Ctrl+O): the readable files of the documents and downloads folders are
// read out, newest first, the user types one's number, and the document is read while it is
// recognised (reading/reading_session.cpp). A file that cannot be opened is named in words, and what
// was read before stays readable.
#include "open_command.h"

#include "ClientRoutines.h"
#include "command_host.h"
#include "engine_session.h"
#include "reading_session.h"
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

OpenCommand::OpenCommand(CommandHost& host, EngineSession& engine, ReadingSession& session)
    : host_(host), engine_(engine), session_(session)
{
}

void OpenCommand::Execute()
{
    session_.OpenKeepingText([this] { SelectFile(); });
}

void OpenCommand::OpenHanded(const QString& path)
{
    session_.OpenKeepingText([this, &path] { OpenDocument(path); });
}

void OpenCommand::SelectFile()
{
    // One more than is read out, to know whether more files exist.
    QList<DocumentFile> files = ListDocumentFiles(DocumentFolders(), kListedFiles + 1);
    const bool more = files.size() > kListedFiles;
    if (more)
        files.resize(kListedFiles);
    if (files.isEmpty()) {
        host_.Announce(QStringLiteral("Es wurde keine Datei gefunden. Legen Sie Dokumente in den Ordner Dokumente oder "
                                "Downloads."),
                 true);
        return;
    }
    host_.Announce(QStringLiteral("Die Dateien werden jetzt vorgelesen, die neueste zuerst, anschließend werden Sie "
                            "aufgefordert, die Nummer einzugeben."),
             true);
    const QDateTime now = QDateTime::currentDateTime();
    SpokenList list{{}, {}, QStringLiteral("FileInput"), QStringLiteral("Datei"), kRepeatHint};
    for (int i = 0; i < files.size(); ++i)
        list.entries << FileAnnouncement(i, files.at(i), now);
    if (more)
        list.afterwards << QStringLiteral("Es gibt weitere Dateien; die %1 neuesten wurden genannt.").arg(kListedFiles);
    const int n = host_.ChooseFromList(list);
    if (n < 0)
        return;
    OpenDocument(files.at(n).path);
}

// Opens the file in the engine (parsed in its worker, not here) and reads it. On failure
// the image and the block list keep what they held, and a document being recognised goes on.
void OpenCommand::OpenDocument(const QString& path)
{
    if (host_.closing())
        return;
    // Keys pressed until the opening sentences have been said wait for their end.
    host_.SetOpening(true);
    const auto opened = qScopeGuard([this] { host_.SetOpening(false); });
    // An open that takes longer than a second is announced: the user hears that work goes on.
    QTimer slow;
    slow.setSingleShot(true);
    QObject::connect(&slow, &QTimer::timeout, [this] { host_.RunSlot([this] { host_.Announce(kOpening, false); }); });
    slow.start(kOpeningAfterMs);
    QString id;  // the hash of the file's bytes: the same document wherever it lies
    QString title, author;
    bool sections = false;  // a file without printed pages, cut into sections
    const int pages = RunOnEngineThread([this, path, &id, &title, &author, &sections] {
        id = Document::FileId(path);
        const int opened = engine_.NSOCR->Img_OpenDocument(engine_.ImgObj, path);
        if (!IsEngineError(opened)) {
            engine_.NSOCR->Img_GetDocumentInfo(engine_.ImgObj, NSOCR_INFO_TITLE, title);
            engine_.NSOCR->Img_GetDocumentInfo(engine_.ImgObj, NSOCR_INFO_AUTHOR, author);
            sections = engine_.NSOCR->Img_HasPrintedPages(engine_.ImgObj) == 0;
        }
        return opened;
    });
    slow.stop();
    if (IsEngineError(pages) || pages <= 0) {
        host_.Announce(DocumentOpenFailure(pages), true);
        return;
    }
    session_.StopDocumentRecognition();  // the engine holds the new file in place of the one recognised
    // Recognition starts at once, behind the sentences; reading waits for their end.
    const std::optional<StoredPosition> stored = session_.storedPosition(id);
    session_.ReadWhileRecognising(id, pages, stored);
    session_.SetDocumentInfo(title, author, sections);
    host_.Announce(DocumentPagesSentence(pages, sections), true);
    if (stored)
        host_.Announce(QStringLiteral("Zuletzt gelesen: %1 %2.")
                           .arg(sections ? QStringLiteral("Abschnitt") : QStringLiteral("Seite"))
                           .arg(std::max(stored->page, 1)),
                       true);
    session_.ReleaseOpening();
}
