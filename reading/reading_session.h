// The reading session: owns the text being read (the Document), the cursor in it (the Reader)
// and the store of reading positions. Pages come in from a page source, in any order, and the
// session plans what the voice speaks next, follows what was heard and tells its followers (the
// view, the log, the braille line) through its signals. The window routes keys to it; the voice
// is reached through a VoicePort and messages through the CommandHost, so the session knows no
// voice and no window.
#pragma once

#include "Document.h"
#include "PositionStore.h"
#include "Reader.h"
#include "page_source.h"
#include "table_cursor.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class CommandHost;
class QTimer;
class VoicePort;

class ReadingSession : public QObject {
    Q_OBJECT
public:
    ReadingSession(CommandHost& host, VoicePort& voice, QObject* parent = nullptr);
    ~ReadingSession() override;

    void setSource(PageSource* source) { source_ = source; }

    const Document& document() const { return document_; }
    const Reader& reader() const { return reader_; }
    // The block list: the document's text blocks, running heads left out, and the page of each.
    const QStringList& textBuffer() const { return TextBuffer; }
    const QVector<int>& textBufferPages() const { return TextBufferPages; }
    bool recognising() const;
    // "Noch N Seiten werden erkannt." while recognition runs, else empty.
    QString recognitionLeft() const;

    // The position store: opened at start-up (a store set aside or unusable is said), the text
    // kept and written when the program ends.
    void openPositions();
    void keepTextNow();
    // The window is closing: nothing more is read or said.
    void shutDown() { closing_ = true; }

    // Getting a new text (Ctrl+N, Ctrl+O, a handed file): reading stops, a document still being
    // recognised goes on taking its pages without reading them until `open` has got the new
    // text; one that got nothing leaves the previous text as it was.
    void OpenKeepingText(const std::function<void()>& open);
    // A new, empty text of `pages` pages replaces the old one (a scan: filled by its pages).
    void NewDocument(const QString& id, int pages);
    // The old document's recognition ends: a new text is there.
    void StopDocumentRecognition();
    // Where the document with this identity was left, if it was read before.
    std::optional<StoredPosition> storedPosition(const QString& id) const { return positions_.find(id); }
    // An opened document of `pages` pages is read while it is recognised, from where it was left;
    // reading is held until ReleaseOpening() (the opening's sentences are said meanwhile).
    void ReadWhileRecognising(const QString& id, int pages, const std::optional<StoredPosition>& stored);
    void ReleaseOpening();

    // From the page source: a page (from 1) is done; the source's job has ended.
    // `kinds[i]`: the BlockKind of blocks[i] (text where missing).
    void takePage(int page, const QStringList& blocks, const QVector<int>& headings, bool unreadable,
                  const QVector<int>& kinds = {});
    void sourceEnded(const SourceEnd& end);

    // The reading keys.
    void ReadOn();                                             // Ctrl+L
    void MoveAndRead(ReaderMove (Reader::*move)(), bool namePage);  // paragraphs and pages
    // Ctrl+G before its prompt: false, after saying so, when there is nothing to go to.
    bool CanGoToPage();
    // Ctrl+G's answer: the page (0 and 1: the first) is read, or waited for.
    void GoToPage(int page);
    // Ctrl+I: where the reader is (in a table: its row and column), and how many pages are
    // still recognised.
    QString WhereAmI() const;
    // Ctrl+Shift+Down and Up: reading goes on from the next or previous heading.
    void MoveToHeading(bool forward);
    // Alt+Shift+arrows: the cell beside, below or above is said, and reading goes on from its row
    // when asked to.
    void MoveInTable(CellMove move);
    // Ctrl+Shift+I: what is known about the document: a letter's head with its recipient, a
    // transfer code, the title and author its file names.
    QString AboutDocument() const;
    // The title and author the opened file names (empty where it names none).
    // `sections`: the pages are sections of a file without printed pages.
    void SetDocumentInfo(const QString& title, const QString& author, bool sections = false);
    // Block n of the block list (from 1), or with 0 the whole text.
    void ReadBlock(int n);
    // Ctrl+F and F3: reading goes to the next match of the term. False when there is no text.
    bool FindAndRead(const QString& term);
    // Ctrl+Z: the word being heard, and whether the same word was asked for a moment ago.
    QString WordToSpell(bool& again);
    // Reading goes on from this word (a braille display's routing key): what is spoken stops and
    // the voice starts at the word, in its sentence.
    void ReadFromWord(TextPlace word);

    // Speech was stopped: nothing more is handed to the voice.
    void StopReading();
    // Ctrl+S: a page being waited for is not read when it comes.
    void ForgetAwaitedPage() { awaitedPage_ = 0; }
    // Hands the voice the next streams, a few ahead of the one being heard.
    void FeedReading();
    // The voice reached a sentence, or a word, of a stream.
    void Heard(int stream, int characterPosition);
    void HeardWord(int stream, int characterPosition, int length);

signals:
    // The whole text is new (emptied or replaced).
    void textReplaced();
    // A page's blocks were put in at `at`.
    void pageArrived(int at, int added, int page);
    // Blocks that were there before changed their text (a table went on on the page that came).
    void blocksChanged();
    // The voice reached the reader's sentence, or a page's name.
    void sentenceHeard(ReadingPosition position);
    void pageNameHeard(const QString& name);
    // The voice reached a word of a block.
    void wordHeard(TextPlace word, int length);
    // Reading was started at the reader's position (a reading key, a move, a routing key).
    void readingStarted();

private:
    void ReadFromPosition(bool namePage, bool toEnd);
    void WaitForPage(int page);
    bool WaitForPageOnTheWay(int from, ReaderMove moved, ReadingPosition before);
    void ReadAwaitedPage();
    void StartAwaitedReading(int page);
    void RefreshBlockList();
    void DocumentFilled();
    ReadingPosition StoredPlace(const StoredPosition& stored) const;
    void SavePosition();
    void KeepLastText();
    void WritePositions();
    void Interject(const QString& text);

    CommandHost& host_;
    VoicePort& voice_;
    PageSource* source_ = nullptr;

    Document document_;
    Reader reader_{document_};
    QStringList TextBuffer;
    QVector<int> TextBufferPages;
    PositionStore positions_;
    QTimer* positionTimer_ = nullptr;
    bool positionFailureTold_ = false;
    bool lastTextStale_ = false;  // pages arrived since the last text was handed to the store

    int awaitedPage_ = 0;             // reading starts on this page once it is recognised; 0: none
    bool namePageWhenReady_ = false;  // the awaited page is named when its reading starts (a move)
    bool holdReading_ = false;        // arriving pages are not read yet: a new text is being got, or
                                      // the document's opening sentences are being said
    std::optional<SourceEnd> endedWhileHeld_;  // the recognition's end, if it came meanwhile
    std::optional<StoredPosition> resume_;     // where the document was left, for its first reading
    std::optional<TableCell> cell_;            // the cell moved to last
    QString title_, author_;                   // as the opened file names them
    QElapsedTimer lastSpell_;                  // the last Ctrl+Z
    QString lastSpelled_;                      // and the word it spelled
    bool closing_ = false;
};
