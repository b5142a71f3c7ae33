// Reading a document while it is recognised: reading starts as soon as the first page to read
// is there, the other pages are recognised behind it (the page the reader goes to first), and
// a move to a page not recognised yet says so and reads it once it is ready.
#include "main.h"

#include "document_messages.h"
#include "page_feed.h"

#include <algorithm>

namespace {
const QString kAtEnd = QStringLiteral("Ende des Textes.");
}  // namespace

bool TMainFM::Recognising() const { return feed_ && feed_->running(); }

// "Noch N Seiten werden erkannt." while recognition runs, else empty.
QString TMainFM::RecognitionLeft() const
{
    return Recognising() ? PagesStillRecognisedSentence(feed_->pendingCount()) : QString();
}

// After the page count: the document starts empty and fills page by page; its first page to
// read (the first, or where it was left) is recognised first and read when it is there.
void TMainFM::ReadWhileRecognising(int pages, const std::optional<StoredPosition>& stored)
{
    SetReadingMode(false);
    NewDocument(openingId_, pages);
    document_.setPendingPages(pages);
    ShowTextBuffer();
    resume_ = stored;
    endedWhileHeld_.reset();
    const int first = stored ? std::clamp(stored->page, 1, pages) : 1;
    awaitedPage_ = first;
    namePageWhenReady_ = false;
    if (const int started = feed_->start(pages, first); IsEngineError(started)) {
        awaitedPage_ = 0;
        document_.setPendingPages(0);
        DocumentRecognitionEnded(started);
    }
}

// A new text is there, scanned or opened: the old document's recognition ends.
void TMainFM::StopDocumentRecognition()
{
    awaitedPage_ = 0;
    endedWhileHeld_.reset();  // an end held back belongs to the old document
    if (!Recognising())
        return;
    feed_->cancel();
    document_.setPendingPages(0);  // what was recognised stays readable
}

void TMainFM::DocumentPageDone(int page, const QStringList& blocks, const QVector<int>& headings, bool unreadable)
{
    if (closing_)
        return;
    if (unreadable)
        Interject(UnreadablePageSentence(page));
    int added = 0;
    const int at = document_.addPage(page, blocks, added, headings);
    reader_.blocksInserted(at, added, page);
    RefreshBlockList();
    ShowArrivedPage(at, added, page);
    KeepLastText();
    if (holdReading_)
        return;  // the document's opening sentences are still being said
    if (!document_.isEmpty() && !LeseModusAn)
        SetReadingMode(true);
    if (awaitedPage_ > 0)
        ReadAwaitedPage();
    else
        FeedReading();  // reading on may have waited for this page
}

void TMainFM::DocumentRecognitionEnded(int result)
{
    document_.setPendingPages(0);
    if (closing_)
        return;
    if (holdReading_) {
        endedWhileHeld_ = result;  // told after the document's opening sentences
        return;
    }
    if (IsEngineError(result) && result != NSOCR_ERROR_CANCELLED)
        Announce(RecognitionFailureSentence(result), false);
    if (!LeseModusAn)
        SetReadingMode(true);
    if (document_.isEmpty()) {
        awaitedPage_ = 0;
        if (!IsEngineError(result))
            Announce(DocumentNoTextSentence(), false);  // a blank scan or a photo without text
        return;
    }
    if (awaitedPage_ > 0)
        ReadAwaitedPage();
    else
        FeedReading();
}

// A move to a page not recognised yet: speech stops, the user hears so, and the page is read
// when it is there; it is recognised next.
void TMainFM::WaitForPage(int page)
{
    StopSpeech();
    reader_.stopReading();
    awaitedPage_ = page;
    namePageWhenReady_ = true;
    resume_.reset();
    feed_->prefer(page);
    Announce(PageStillRecognisedSentence(page), false);
}

// After a move from page `from`: when the move passed over a page still being recognised, or
// found nothing where pages are still pending, the position goes back and the nearest such
// page is waited for. False when the move stands.
bool TMainFM::WaitForPageOnTheWay(int from, ReaderMove moved, ReadingPosition before)
{
    if (!Recognising())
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
void TMainFM::ReadAwaitedPage()
{
    const int page = awaitedPage_;
    if (document_.isPending(page))
        return;
    const int block = document_.firstBlockFrom(page);
    const int last = block < 0 ? document_.pageCount() + 1 : document_.block(block).page;
    if (const int pending = document_.pendingBetween(page, last); pending != 0) {
        awaitedPage_ = pending;
        feed_->prefer(pending);
        return;
    }
    awaitedPage_ = 0;
    if (block < 0) {
        if (!document_.isEmpty())  // a document without any text is said so at its end
            Announce(kAtEnd, false);
        return;
    }
    StartAwaitedReading(page);
}

void TMainFM::StartAwaitedReading(int page)
{
    // Where the document was left: its paragraph on that page and its sentence; else the page.
    reader_.goToPage(page);
    bool resumed = false;
    if (resume_ && resume_->page == page && resume_->paragraph >= 0) {
        reader_.setPosition(StoredPlace(*resume_));
        resumed = true;
    }
    resume_.reset();
    StopSpeech();
    ReadFromPosition(namePageWhenReady_ && !resumed, true);
}

// The block reader's list follows the document, its running heads left out.
void TMainFM::RefreshBlockList()
{
    document_.findRunningHeads();
    TextBuffer.clear();
    TextBufferPages.clear();
    for (const int block : document_.textBlocks()) {
        TextBuffer.append(document_.block(block).text);
        TextBufferPages.append(document_.block(block).page);
    }
}
