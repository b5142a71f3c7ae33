// Reading by sentence, paragraph and page: the keys that move the reader and read on from
// the new place, "where am I", reading on where reading stopped, and the voice's sentence
// events that the reader follows. The model is reading/'s Document and Reader; this file
// only connects them to the voice, the log and the position store.
#include "main.h"
#include "number_prompt.h"

#include <QPlainTextEdit>
#include <QTimer>

namespace {

const QString kNoText = QStringLiteral("Es wurde noch kein Text gelesen.");
const QString kAtStart = QStringLiteral("Anfang des Textes.");
const QString kAtEnd = QStringLiteral("Ende des Textes.");
const QString kPagePrompt = QStringLiteral("Bitte geben Sie die Seitennummer ein und drücken Sie Eingabe.");
const QString kPositionNotSaved = QStringLiteral("Die Leseposition konnte nicht gespeichert werden.");
const QString kPositionsSetAside =
    QStringLiteral("Die gespeicherten Lesepositionen waren beschädigt und wurden beiseitegelegt.");

// Streams handed to the voice ahead of the one being heard: enough that speech never waits
// for the next, few enough that a long text is not synthesised all at once.
constexpr int kStreamsAhead = 3;

}  // namespace

void TMainFM::acReadOnExecute()
{
    if (document_.isEmpty() && Recognising()) {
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
        StopSpeech();
        NewDocument(last.id(), last.pageCount());
        for (int i = 0; i < last.blockCount(); ++i)
            document_.addBlock(last.block(i).text, last.block(i).page, last.block(i).heading);
        DocumentFilled();
        SetReadingMode(true);
    }
    StopSpeech();
    ReadFromPosition(false, true);
}

void TMainFM::acNextParagraphExecute() { MoveAndRead(&Reader::nextParagraph, false); }

void TMainFM::acPreviousParagraphExecute() { MoveAndRead(&Reader::previousParagraph, false); }

void TMainFM::acNextPageExecute() { MoveAndRead(&Reader::nextPage, true); }

void TMainFM::acPreviousPageExecute() { MoveAndRead(&Reader::previousPage, true); }

// A move stops what is spoken and reads on from the new place to the end of the text. At
// either end nothing moves and nothing stops: the end is said in between.
void TMainFM::MoveAndRead(ReaderMove (Reader::*move)(), bool namePage)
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
    StopSpeech();
    ReadFromPosition(namePage, true);
}

void TMainFM::acGoToPageExecute()
{
    if (document_.isEmpty() && !Recognising()) {
        Interject(kNoText);
        return;
    }
    InputStopGuard stop(*this);
    StopSpeech();
    Announce(kPagePrompt, false);
    QString answer;
    if (!closing_) {
        answer = AskNumberPrompt(this, QStringLiteral("PageInput"), QStringLiteral("Seite"));
        RegainFocus();
    }
    // Pages count from 1; 0 is taken as the first page.
    const NumberChoice choice = ChooseByNumber(answer, document_.pageCount() + 1);
    if (choice.index < 0) {
        if (!choice.refusal.isEmpty())
            Announce(choice.refusal, false);
        return;
    }
    StopSpeech();
    const int page = std::max(choice.index, 1);
    if (Recognising() && document_.isPending(page)) {
        WaitForPage(page);
        return;
    }
    const ReadingPosition before = reader_.position();
    const ReaderMove moved = reader_.goToPage(page);
    if (WaitForPageOnTheWay(page - 1, moved, before))
        return;
    if (moved != ReaderMove::Moved) {
        Announce(kAtEnd, false);
        return;
    }
    ReadFromPosition(true, true);
}

// Said in between: the reading goes on with the sentence it interrupted. Works under the
// input stop too.
void TMainFM::acWhereAmIExecute()
{
    const QString where = reader_.whereAmI();
    const QString left = RecognitionLeft();
    if (where.isEmpty() && left.isEmpty())
        Interject(kNoText);
    else
        Interject(where.isEmpty() ? left : left.isEmpty() ? where : where + QLatin1Char(' ') + left);
}

// Logged now and spoken at once, before the rest of what is being spoken; the sentence
// that was being heard then starts again.
void TMainFM::Interject(const QString& text)
{
    if (closing_)
        return;
    LogMemo->appendPlainText(text);
    try {
        Speech->SetRate(Speech->Rate(), text);
    } catch (const std::exception& e) {
        LogMemo->appendPlainText(QStringLiteral("Speak Error: ") + QString::fromUtf8(e.what()));
    }
}

// Speaks from the reader's position: its block alone, or on to the end of the text.
void TMainFM::ReadFromPosition(bool namePage, bool toEnd)
{
    reader_.startReading(namePage, toEnd);
    SavePosition();
    FeedReading();
}

// Hands the voice the reader's next streams, a few ahead of the one being heard.
void TMainFM::FeedReading()
{
    if (closing_)
        return;
    try {
        while (reader_.hasMoreToSpeak()) {
            const TSpVoiceStatus status = Speech->Status();
            if (status.LastStreamNumberQueued - status.CurrentStreamNumber >= kStreamsAhead)
                break;
            const Utterance next = reader_.nextUtterance();
            const int stream = Speech->Speak(next.text, TSpVoice::SVSFlagsAsync);
            if (stream <= 0) {  // the voice is shut down
                reader_.stopReading();
                break;
            }
            reader_.queued(stream, next);
        }
    } catch (const std::exception& e) {
        reader_.stopReading();
        LogMemo->appendPlainText(QStringLiteral("Speak Error: ") + QString::fromUtf8(e.what()));
    }
}

// The voice reached a sentence: the reader follows, a page's name is logged as it is heard,
// the place is kept, and the voice gets what comes next.
void TMainFM::ReaderHeard(int stream, int characterPosition)
{
    if (closing_)
        return;
    const std::optional<Utterance> heard = reader_.heard(stream, characterPosition);
    if (!heard)
        return;
    if (heard->pageName)
        LogMemo->appendPlainText(heard->text);
    else
        ShowHeardSentence();
    SavePosition();
    FeedReading();
}

// The voice reached a word: the reader keeps it for spelling, the view highlights it.
void TMainFM::ReaderHeardWord(int stream, int characterPosition, int length)
{
    if (closing_)
        return;
    if (const std::optional<TextPlace> word = reader_.heardWord(stream, characterPosition))
        ShowHeardWord(*word, length);
}

// A new text replaces the one before: the reader starts at its beginning.
void TMainFM::NewDocument(const QString& id, int pages)
{
    reader_.reset();
    document_.reset(id);
    document_.setPageCount(pages);
    TextBuffer.clear();
    TextBufferPages.clear();
}

// The block reader's list and the view follow the document, the list without its running
// heads; a text read before starts where it stopped.
void TMainFM::DocumentFilled()
{
    RefreshBlockList();
    ShowTextBuffer();
    if (const std::optional<StoredPosition> stored = positions_.find(document_.id()))
        reader_.setPosition(StoredPlace(*stored));
}

// A stored place in the document: its paragraph on its page when known, which stays true when
// pages recognised later were inserted before it; else the block and sentence as stored.
ReadingPosition TMainFM::StoredPlace(const StoredPosition& stored) const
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

void TMainFM::OpenPositionStore()
{
    positionTimer_ = new QTimer(this);
    positionTimer_->setSingleShot(true);
    connect(positionTimer_, &QTimer::timeout, this, [this] { RunSlot([this] { WritePositions(); }); });
    const PositionStore::Opened opened = positions_.open();
    if (opened == PositionStore::Opened::SetAside)
        Announce(kPositionsSetAside, true);
    else if (opened == PositionStore::Opened::Unusable)
        Announce(kPositionNotSaved, true);
}

// Where the reader is, and the text it is in, kept in the position store.
void TMainFM::SavePosition()
{
    if (document_.isEmpty() || !positionTimer_)
        return;
    positions_.rememberText(document_);
    positions_.remember(document_.id(), reader_.position(), reader_.page(),
                        document_.indexOnPage(reader_.position().block));
    WritePositions();
}

// The text as it is now, every page that has arrived, is kept as the last text: also when no
// sentence of its later pages was heard.
void TMainFM::KeepLastText()
{
    if (document_.isEmpty() || !positionTimer_)
        return;
    positions_.rememberText(document_);
    WritePositions();
}

// Written at most once a second; a write that fails is told once.
void TMainFM::WritePositions()
{
    const qint64 wait = positions_.writeIfDue();
    if (wait > 0 && !positionTimer_->isActive())
        positionTimer_->start(static_cast<int>(wait));
    if (positions_.writeFailed() && !positionFailureTold_) {
        positionFailureTold_ = true;
        Announce(kPositionNotSaved, false);
    }
}
