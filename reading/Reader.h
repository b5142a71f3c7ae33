// The cursor in a Document: where the listener is (a block and a sentence in it), the moves
// by sentence, paragraph and page, and "where am I", all passing over running heads (the
// page's name stands for them). It also plans what the voice speaks from a position on (each
// block from a sentence on, a page's name where the text passes on to the next page) and
// follows the voice: every stream handed to the voice is recorded with what it holds, so a
// sentence event (stream, character) names the sentence being heard, and a word event the word.
#pragma once

#include "Document.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

struct ReadingPosition {
    int block = 0;
    int sentence = 0;
    friend bool operator==(const ReadingPosition&, const ReadingPosition&) = default;
};

// A character of a block's text.
struct TextPlace {
    int block = 0;
    qsizetype offset = 0;
};

enum class ReaderMove {
    Moved,
    AtStart,  // nothing before: nothing moved
    AtEnd,    // nothing after: nothing moved
    NoText,
};

// One stream for the voice: a page's name, or a block's text from a sentence on.
struct Utterance {
    bool pageName = false;
    int page = 0;
    int block = 0;          // the block spoken, or the block a page's name comes before
    qsizetype offset = 0;   // where the spoken text starts in the block
    QString text;
};

class Reader {
public:
    // Milliseconds of a monotonic clock; the default is the steady clock.
    using Clock = std::function<qint64()>;

    // Ctrl+Up this early in a paragraph goes to the one before instead of the paragraph's start.
    static constexpr qint64 kParagraphBeginMs = 2000;

    explicit Reader(const Document& document, Clock clock = {});

    // The document was emptied or replaced: back to its start, nothing planned.
    void reset();
    // A page's blocks were inserted at `at` (Document::addPage): the position, the plan and
    // the streams followed keep pointing at the same text.
    void blocksInserted(int at, int count, int page);

    ReadingPosition position() const { return position_; }
    // Sets the position, held within the document.
    void setPosition(ReadingPosition position);
    // The page of the position (0 without text).
    int page() const;

    ReaderMove nextSentence();
    ReaderMove previousSentence();
    // The sentence after (before) `at`, running heads passed over; none at the text's end (start).
    // The moves by sentence and the braille line's panning step so.
    std::optional<ReadingPosition> sentenceAfter(ReadingPosition at) const;
    std::optional<ReadingPosition> sentenceBefore(ReadingPosition at) const;
    ReaderMove nextParagraph();
    // The start of the paragraph; in its first seconds, the start of the one before.
    ReaderMove previousParagraph();
    ReaderMove nextPage();
    ReaderMove previousPage();
    // The first text on the page or after it.
    ReaderMove goToPage(int page);

    // "Seite 12 von 40, Absatz 2 von 5." or, for a text of one page, "Absatz 2 von 5.";
    // empty without text.
    QString whereAmI() const;

    // Plans speech from the position on: to the end of the text (growing with it), or the
    // position's block alone. With namePage the page is named first. `from`: the character of
    // the position's sentence speech starts at (a word in it); -1 or one outside it: its start.
    void startReading(bool namePage, bool toEnd = true, qsizetype from = -1);
    // Nothing more is planned; streams handed out before are no longer followed.
    void stopReading();
    bool hasMoreToSpeak() const;
    // Whether speech is planned from the position on (startReading, until stopReading).
    bool reading() const { return reading_; }
    // The next stream to speak; call only while hasMoreToSpeak().
    Utterance nextUtterance();
    // The voice took the utterance as the stream with this number.
    void queued(int stream, const Utterance& utterance);
    // The voice reached a sentence of a stream: the position follows it. Returns what the
    // stream holds (a page's name is to be logged now), or nothing for a stream not planned here.
    std::optional<Utterance> heard(int stream, int characterPosition);
    // The voice reached a word of a stream planned here (a page's name aside): where it
    // starts in its block, or nothing for a word not followed.
    std::optional<TextPlace> heardWord(int stream, int characterPosition);
    // The word to spell: the word last heard when it lies in the position's sentence,
    // otherwise (nothing heard there yet, or a voice that reports no words) the sentence's
    // first word. Empty without text.
    QString currentWord() const;

private:
    ReaderMove moveTo(int block, int sentence);
    qint64 now() const;

    const Document& document_;
    Clock clock_;
    ReadingPosition position_;
    qint64 paragraphSince_ = 0;  // when the position entered its block

    // The plan: the next block to hand out, from which character, up to which block.
    bool reading_ = false;
    int feedBlock_ = 0;
    qsizetype feedOffset_ = 0;
    int feedEnd_ = 0;         // -1: to the end of the text, however it grows
    int lastFedPage_ = 0;     // page of the last text handed out; 0: none yet
    bool nameFirstPage_ = false;
    std::map<int, Utterance> streams_;  // handed out since the last start, text left out

    std::optional<TextPlace> word_;  // the word heard last
};
