#include "reading_session.h"

#include "TextSearch.h"
#include "command_host.h"
#include "reading_messages.h"
#include "voice_port.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString kNoText = QStringLiteral("Es wurde noch kein Text gelesen.");
const QString kAtStart = QStringLiteral("Anfang des Textes.");
const QString kAtEnd = QStringLiteral("Ende des Textes.");
const QString kPositionNotSaved = QStringLiteral("Die Leseposition konnte nicht gespeichert werden.");
const QString kPositionsSetAside =
    QStringLiteral("Die gespeicherten Lesepositionen waren beschädigt und wurden beiseitegelegt.");
const QString kNotFound = QStringLiteral("Der Begriff wurde nicht gefunden.");
const QString kWrapped = QStringLiteral("Suche am Anfang fortgesetzt.");

// Streams handed to the voice ahead of the one being heard: enough that speech never waits
// for the next, few enough that a long text is not synthesised all at once.
constexpr int kStreamsAhead = 3;
// The same word asked for again within this time is spelled with the alphabet.
constexpr qint64 kSpellAgainMs = 1000;

}  // namespace

ReadingSession::ReadingSession(CommandHost& host, VoicePort& voice, QObject* parent)
    : QObject(parent), host_(host), voice_(voice)
{
}

ReadingSession::~ReadingSession() = default;

bool ReadingSession::recognising() const { return source_ && source_->running(); }

QString ReadingSession::recognitionLeft() const
{
    return recognising() ? PagesStillRecognisedSentence(source_->pendingCount()) : QString();
}

// ---- the position store ----

void ReadingSession::openPositions()
{
    positionTimer_ = new QTimer(this);
    positionTimer_->setSingleShot(true);
    connect(positionTimer_, &QTimer::timeout, this, [this] { host_.RunSlot([this] { WritePositions(); }); });
    const PositionStore::Opened opened = positions_.open();
    if (opened == PositionStore::Opened::SetAside)
        host_.Announce(kPositionsSetAside, true);
    else if (opened == PositionStore::Opened::Unusable)
        host_.Announce(kPositionNotSaved, true);
}

// The text kept whole, pages that arrived after the last sentence heard included.
void ReadingSession::keepTextNow()
{
    if (positionTimer_ && !document_.isEmpty())
        positions_.rememberText(document_);
    lastTextStale_ = false;
    positions_.flush();
}

// Where the reader is, and the text it is in, kept in the position store.
void ReadingSession::SavePosition()
{
    if (document_.isEmpty() || !positionTimer_)
        return;
    positions_.rememberText(document_);
    lastTextStale_ = false;
    positions_.remember(document_.id(), reader_.position(), reader_.page(),
                        document_.indexOnPage(reader_.position().block));
    WritePositions();
}

// The text as it is now, every page that has arrived, is kept as the last text: also when no
// sentence of its later pages was heard. It is taken when the store may write next (at most once
// a second), so that a long document's arriving pages do not copy it whole each time.
void ReadingSession::KeepLastText()
{
    if (document_.isEmpty() || !positionTimer_)
        return;
    lastTextStale_ = true;
    WritePositions();
}

// Written at most once a second; a write that fails is told once.
void ReadingSession::WritePositions()
{
    if (lastTextStale_ && positions_.msUntilWrite() == 0) {
        positions_.rememberText(document_);
        lastTextStale_ = false;
    }
    qint64 wait = positions_.writeIfDue();
    if (lastTextStale_)
        wait = std::max<qint64>(positions_.msUntilWrite(), 1);
    if (wait > 0 && !positionTimer_->isActive())
        positionTimer_->start(static_cast<int>(wait));
    if (positions_.writeFailed() && !positionFailureTold_) {
        positionFailureTold_ = true;
        host_.Announce(kPositionNotSaved, false);
    }
}

// A stored place in the document: its paragraph on its page when known, which stays true when
// pages recognised later were inserted before it; else the block and sentence as stored.
ReadingPosition ReadingSession::StoredPlace(const StoredPosition& stored) const
{
    const int first = document_.firstBlockFrom(stored.page);
    if (stored.paragraph < 0 || stored.page < 1 || first < 0)
        return stored.position;
    if (document_.block(first).page != stored.page)  // its page holds no text now: the next text
        return {first, 0};
    int block = first;
    for (int n = 0; n < stored.paragraph; ++n) {
        const int next = document_.nextTextBlock(block + 1);
        if (next >= document_.blockCount() || document_.block(next).page != stored.page)
            break;
        block = next;
    }
    return {block, stored.position.sentence};
}

// ---- new texts ----

void ReadingSession::OpenKeepingText(const std::function<void()>& open)
{
    InputStopGuard stop(host_);
    const bool wasReading = host_.readingMode();
    host_.SetReadingMode(false);
    host_.StopSpeech();
    awaitedPage_ = 0;  // reading has stopped: a page waited for is not read when it comes
    holdReading_ = true;
    {
        const auto release = qScopeGuard([this] { holdReading_ = false; });
        open();
    }
    if (closing_ || host_.closing())
        return;
    if (endedWhileHeld_)  // the old document's recognition ended meanwhile
        sourceEnded(*std::exchange(endedWhileHeld_, std::nullopt));
    if (wasReading && !host_.readingMode() && !TextBuffer.isEmpty())
        host_.SetReadingMode(true);
}

void ReadingSession::NewDocument(const QString& id, int pages)
{
    reader_.reset();
    document_.reset(id);
    document_.setPageCount(pages);
    cell_.reset();
    title_.clear();
    author_.clear();
    TextBuffer.clear();
    TextBufferPages.clear();
    emit textReplaced();
}

void ReadingSession::StopDocumentRecognition()
{
    awaitedPage_ = 0;
    endedWhileHeld_.reset();  // an end held back belongs to the old document
    if (!recognising())
        return;
    source_->cancel();
    document_.setPendingPages(0);  // what was recognised stays readable
}

// After the page count: the document starts empty and fills page by page; its first page to
// read (the first, or where it was left) is recognised first and read when it is there.
void ReadingSession::ReadWhileRecognising(const QString& id, int pages, const std::optional<StoredPosition>& stored)
{
    holdReading_ = true;
    host_.SetReadingMode(false);
    NewDocument(id, pages);
    document_.setPendingPages(pages);
    resume_ = stored;
    endedWhileHeld_.reset();
    const int first = stored ? std::clamp(stored->page, 1, pages) : 1;
    awaitedPage_ = first;
    namePageWhenReady_ = false;
    const SourceEnd started = source_ ? source_->begin(pages, first) : SourceEnd{true, false, QString()};
    if (started.failed) {
        awaitedPage_ = 0;
        document_.setPendingPages(0);
        sourceEnded(started);
    }
}

// The opening's sentences have been said: reading starts where it waits.
void ReadingSession::ReleaseOpening()
{
    holdReading_ = false;
    if (closing_ || host_.closing())
        return;
    if (endedWhileHeld_) {
        sourceEnded(*std::exchange(endedWhileHeld_, std::nullopt));
        return;
    }
    if (!document_.isEmpty())
        host_.SetReadingMode(true);
    if (awaitedPage_ > 0)
        ReadAwaitedPage();
}

// The block list follows the document, its running heads left out; a text read before starts
// where it stopped.
void ReadingSession::DocumentFilled()
{
    RefreshBlockList();
    emit textReplaced();
    if (const std::optional<StoredPosition> stored = positions_.find(document_.id()))
        reader_.setPosition(StoredPlace(*stored));
}

void ReadingSession::RefreshBlockList()
{
    document_.findRunningHeads();
    TextBuffer.clear();
    TextBufferPages.clear();
    for (const int block : document_.textBlocks()) {
        TextBuffer.append(document_.block(block).text);
        TextBufferPages.append(document_.block(block).page);
    }
}

// ---- pages arriving ----

void ReadingSession::takePage(int page, const QStringList& blocks, const QVector<int>& headings, bool unreadable,
                              const QVector<int>& kinds)
{
    if (closing_)
        return;
    if (unreadable)
        Interject(UnreadablePageSentence(page));
    int added = 0;
    const int at = document_.addPage(page, blocks, added, headings, kinds);
    reader_.blocksInserted(at, added, page);
    RefreshBlockList();
    emit pageArrived(at, added, page);
    if (document_.changedOthers()) {
        emit blocksChanged();
        // What the voice was given of the blocks that changed is no longer their text: the
        // sentence being heard starts again, read from the new text on.
        if (reader_.reading() && !holdReading_ && !closing_) {
            host_.StopSpeech();
            reader_.setPosition(reader_.position());
            ReadFromPosition(false, true);
        }
    }
    KeepLastText();
    if (holdReading_)
        return;  // the document's opening sentences are still being said
    if (!document_.isEmpty() && !host_.readingMode())
        host_.SetReadingMode(true);
    if (awaitedPage_ > 0)
        ReadAwaitedPage();
    else
        FeedReading();  // reading on may have waited for this page
}

void ReadingSession::sourceEnded(const SourceEnd& end)
{
    document_.setPendingPages(0);
    if (closing_)
        return;
    if (holdReading_) {
        endedWhileHeld_ = end;  // told after the document's opening sentences
        return;
    }
    if (end.failed && !end.cancelled)
        host_.Announce(end.failure, false);
    if (!host_.readingMode())
        host_.SetReadingMode(true);
    if (document_.isEmpty()) {
        awaitedPage_ = 0;
        if (!end.failed)
            host_.Announce(DocumentNoTextSentence(), false);  // a blank scan or a photo without text
        return;
    }
    if (awaitedPage_ > 0)
        ReadAwaitedPage();
    else
        FeedReading();
}

// A move to a page not recognised yet: speech stops, the user hears so, and the page is read
// when it is there; it is recognised next.
void ReadingSession::WaitForPage(int page)
{
    host_.StopSpeech();
    reader_.stopReading();
    awaitedPage_ = page;
    namePageWhenReady_ = true;
    resume_.reset();
    if (source_)
        source_->prefer(page);
    host_.Announce(PageStillRecognisedSentence(page), false);
}

// After a move from page `from`: when the move passed over a page still being recognised, or
// found nothing where pages are still pending, the position goes back and the nearest such
// page is waited for. False when the move stands.
bool ReadingSession::WaitForPageOnTheWay(int from, ReaderMove moved, ReadingPosition before)
{
    if (!recognising())
        return false;
    int pending = 0;
    if (moved == ReaderMove::AtEnd || moved == ReaderMove::NoText)
        pending = document_.pendingBetween(from, document_.pageCount() + 1);
    else if (moved == ReaderMove::AtStart)
        pending = document_.pendingBetween(from, 0);
    else
        pending = document_.pendingBetween(from, reader_.page());
    if (pending == 0)
        return false;
    if (moved == ReaderMove::Moved)
        reader_.setPosition(before);
    WaitForPage(pending);
    return true;
}

// The awaited page may be there: reading starts on it, or on the first text after it when no
// page between is still pending; otherwise the wait goes on (for the nearer pending page).
void ReadingSession::ReadAwaitedPage()
{
    const int page = awaitedPage_;
    if (document_.isPending(page))
        return;
    const int block = document_.firstBlockFrom(page);
    const int last = block < 0 ? document_.pageCount() + 1 : document_.block(block).page;
    if (const int pending = document_.pendingBetween(page, last); pending != 0) {
        awaitedPage_ = pending;
        if (source_)
            source_->prefer(pending);
        return;
    }
    awaitedPage_ = 0;
    if (block < 0) {
        if (!document_.isEmpty())  // a document without any text is said so at its end
            host_.Announce(kAtEnd, false);
        return;
    }
    StartAwaitedReading(page);
}

void ReadingSession::StartAwaitedReading(int page)
{
    // Where the document was left: its paragraph on that page and its sentence; else the page.
    reader_.goToPage(page);
    bool resumed = false;
    if (resume_ && resume_->page == page && resume_->paragraph >= 0) {
        reader_.setPosition(StoredPlace(*resume_));
        resumed = true;
    }
    resume_.reset();
    host_.StopSpeech();
    ReadFromPosition(namePageWhenReady_ && !resumed, true);
}

// ---- the reading keys ----

void ReadingSession::ReadOn()
{
    if (document_.isEmpty() && recognising()) {
        WaitForPage(awaitedPage_ > 0 ? awaitedPage_ : document_.pendingBetween(0, document_.pageCount() + 1));
        return;
    }
    if (document_.isEmpty()) {
        // After a restart: the last text read, where it stopped.
        Document last;
        StoredPosition where;
        if (!positions_.lastText(last, where)) {
            Interject(kNoText);
            return;
        }
        host_.StopSpeech();
        NewDocument(last.id(), last.pageCount());
        for (int i = 0; i < last.blockCount(); ++i)
            document_.addBlock(last.block(i).text, last.block(i).page, last.block(i).heading);
        DocumentFilled();
        host_.SetReadingMode(true);
    }
    host_.StopSpeech();
    ReadFromPosition(false, true);
}

// A move stops what is spoken and reads on from the new place to the end of the text. At
// either end nothing moves and nothing stops: the end is said in between.
void ReadingSession::MoveAndRead(ReaderMove (Reader::*move)(), bool namePage)
{
    const int from = reader_.page();
    const ReadingPosition before = reader_.position();
    const ReaderMove moved = (reader_.*move)();
    if (WaitForPageOnTheWay(from, moved, before))
        return;
    switch (moved) {
    case ReaderMove::NoText:
        Interject(kNoText);
        return;
    case ReaderMove::AtStart:
        Interject(kAtStart);
        return;
    case ReaderMove::AtEnd:
        Interject(kAtEnd);
        return;
    case ReaderMove::Moved:
        break;
    }
    host_.StopSpeech();
    ReadFromPosition(namePage, true);
}

bool ReadingSession::CanGoToPage()
{
    if (document_.isEmpty() && !recognising()) {
        Interject(kNoText);
        return false;
    }
    return true;
}

void ReadingSession::GoToPage(int page)
{
    host_.StopSpeech();
    page = std::max(page, 1);
    if (recognising() && document_.isPending(page)) {
        WaitForPage(page);
        return;
    }
    const ReadingPosition before = reader_.position();
    const ReaderMove moved = reader_.goToPage(page);
    if (WaitForPageOnTheWay(page - 1, moved, before))
        return;
    if (moved != ReaderMove::Moved) {
        host_.Announce(kAtEnd, false);
        return;
    }
    ReadFromPosition(true, true);
}

QString ReadingSession::WhereAmI() const
{
    QString where = reader_.whereAmI();
    if (const auto cell = CellAt(document_, reader_.position(), cell_))
        where = QStringLiteral("Tabelle, Zeile %1 von %2, Spalte %3 von %4.")
                    .arg(TableRowNumber(document_, *cell))
                    .arg(TableRowCount(document_, cell->block))
                    .arg(cell->column + 1)
                    .arg(TableColumnCount(document_, cell->block));
    const QString left = recognitionLeft();
    if (where.isEmpty() && left.isEmpty())
        return kNoText;
    return where.isEmpty() ? left : left.isEmpty() ? where : where + QLatin1Char(' ') + left;
}

void ReadingSession::MoveToHeading(bool forward)
{
    if (document_.isEmpty()) {
        Interject(kNoText);
        return;
    }
    const int at = reader_.position().block;
    const int to = forward ? document_.nextHeading(at) : document_.previousHeading(at);
    if (to < 0) {
        Interject(forward ? QStringLiteral("Keine weitere Überschrift.") : QStringLiteral("Keine vorige Überschrift."));
        return;
    }
    host_.StopSpeech();
    reader_.setPosition({to, 0});
    ReadFromPosition(false, true);
}

// The cell is the document's own text: spoken, not logged; the edges and the lack of a table
// are messages.
void ReadingSession::MoveInTable(CellMove move)
{
    if (document_.isEmpty()) {
        Interject(kNoText);
        return;
    }
    const std::optional<TableCell> from = CellAt(document_, reader_.position(), cell_);
    if (!from) {
        Interject(QStringLiteral("Hier ist keine Tabelle."));
        return;
    }
    const std::optional<TableCell> to = MovedCell(document_, *from, move);
    if (!to) {
        Interject(QStringLiteral("Rand der Tabelle."));
        return;
    }
    host_.StopSpeech();
    reader_.stopReading();
    reader_.setPosition({to->block, SentenceOfCell(document_, *to)});
    cell_ = to;
    SavePosition();
    QString text = SpokenCell(document_.block(to->block).cells, to->row, to->column) + QLatin1Char('.');
    if (TableRow(document_, *to) != TableRow(document_, *from))
        text = QStringLiteral("Zeile %1, ").arg(TableRowNumber(document_, *to)) + text;
    try {
        voice_.speak(text);
    } catch (const std::exception& e) {
        host_.Log(QStringLiteral("Speak Error: ") + QString::fromUtf8(e.what()));
    }
}

QString ReadingSession::AboutDocument() const
{
    if (document_.isEmpty())
        return recognising() ? recognitionLeft() : kNoText;
    QStringList about;
    bool letter = false, transfer = false;
    for (int i = 0; i < document_.blockCount(); ++i) {
        const DocumentBlock& b = document_.block(i);
        if (b.kind == BlockKind::Letter && !letter) {
            about << LetterAbout(LetterHeadOf(b.source));
            letter = true;
        } else if (b.kind == BlockKind::Transfer && !transfer) {
            about << b.text;
            transfer = true;
        }
    }
    if (!title_.isEmpty())
        about << QStringLiteral("Titel: ") + title_ + QLatin1Char('.');
    if (!author_.isEmpty())
        about << QStringLiteral("Autor: ") + author_ + QLatin1Char('.');
    return about.isEmpty() ? QStringLiteral("Zu diesem Dokument sind keine Angaben bekannt.") : about.join(QLatin1Char(' '));
}

void ReadingSession::SetDocumentInfo(const QString& title, const QString& author, bool sections)
{
    document_.setSections(sections);
    title_ = title.simplified();
    author_ = author.simplified();
}

void ReadingSession::ReadBlock(int n)
{
    const int count = static_cast<int>(TextBuffer.size());
    host_.StopSpeech();
    if (n == 0) {
        host_.Announce(QStringLiteral("Lese den gesamten Text."), false);
        // The reader speaks the text from its start, naming each page where the text passes
        // on to it (logged as it is heard), and follows the voice. Pages before the first one
        // recognised (a document read from where it was left) are waited for, page 1 first.
        reader_.setPosition({0, 0});
        if (recognising() && document_.pendingBetween(0, reader_.page()) != 0) {
            WaitForPage(document_.pendingBetween(0, reader_.page()));
            return;
        }
        ReadFromPosition(false, true);
    } else if (n >= 1 && n <= count) {
        host_.Announce(QStringLiteral("Lese Block %1").arg(n), false);
        reader_.setPosition({document_.textBlocks().at(n - 1), 0});
        ReadFromPosition(false, false);
    } else {
        host_.Announce(QStringLiteral("Es gibt keinen Block Nr. %1!").arg(n), false);
    }
}

bool ReadingSession::FindAndRead(const QString& term)
{
    if (document_.isEmpty()) {
        Interject(kNoText);
        return false;
    }
    const std::optional<SearchHit> hit = FindNext(document_, term, reader_.position());
    if (!hit) {
        host_.StopSpeech();
        host_.Announce(kNotFound, false);
        if (recognising())
            host_.Announce(recognitionLeft(), false);  // the term may be on a page still being recognised
        return true;
    }
    host_.StopSpeech();
    if (hit->wrapped)
        host_.Announce(kWrapped, false);
    const int pageBefore = reader_.page();
    reader_.setPosition(hit->position);
    ReadFromPosition(reader_.page() != pageBefore, true);
    return true;
}

// The reader keeps its sentence and its word when reading stops; reading stops at the word's
// sentence, and Ctrl+L reads on from it.
QString ReadingSession::WordToSpell(bool& again)
{
    const QString word = reader_.currentWord();
    again = lastSpell_.isValid() && lastSpell_.elapsed() < kSpellAgainMs && word == lastSpelled_;
    lastSpell_.start();
    lastSpelled_ = word;
    host_.StopSpeech();
    SavePosition();
    return word;
}

void ReadingSession::ReadFromWord(TextPlace word)
{
    if (word.block < 0 || word.block >= document_.blockCount() || word.offset < 0 ||
        word.offset >= document_.block(word.block).text.size())
        return;
    host_.StopSpeech();
    reader_.setPosition({word.block, document_.sentenceAt(word.block, word.offset)});
    reader_.startReading(false, true, word.offset);
    SavePosition();
    emit readingStarted();
    FeedReading();
}

// Logged now and spoken at once, before the rest of what is being spoken; the sentence that
// was being heard then starts again.
void ReadingSession::Interject(const QString& text)
{
    if (closing_)
        return;
    host_.Interject(text);
}

// ---- following the voice ----

void ReadingSession::StopReading() { reader_.stopReading(); }

// Speaks from the reader's position: its block alone, or on to the end of the text.
void ReadingSession::ReadFromPosition(bool namePage, bool toEnd)
{
    reader_.startReading(namePage, toEnd);
    SavePosition();
    emit readingStarted();
    FeedReading();
}

void ReadingSession::FeedReading()
{
    if (closing_)
        return;
    try {
        while (reader_.hasMoreToSpeak()) {
            if (voice_.streamsAhead() >= kStreamsAhead)
                break;
            const Utterance next = reader_.nextUtterance();
            const int stream = voice_.speak(next.text);
            if (stream <= 0) {  // the voice is shut down
                reader_.stopReading();
                break;
            }
            reader_.queued(stream, next);
        }
    } catch (const std::exception& e) {
        reader_.stopReading();
        host_.Log(QStringLiteral("Speak Error: ") + QString::fromUtf8(e.what()));
    }
}

// The voice reached a sentence: the reader follows, a page's name is told as it is heard,
// the place is kept, and the voice gets what comes next.
void ReadingSession::Heard(int stream, int characterPosition)
{
    if (closing_)
        return;
    const std::optional<Utterance> heard = reader_.heard(stream, characterPosition);
    if (!heard)
        return;
    if (heard->pageName)
        emit pageNameHeard(heard->text);
    else
        emit sentenceHeard(reader_.position());
    SavePosition();
    FeedReading();
}

void ReadingSession::HeardWord(int stream, int characterPosition, int length)
{
    if (closing_)
        return;
    if (const std::optional<TextPlace> word = reader_.heardWord(stream, characterPosition))
        emit wordHeard(*word, length);
}
