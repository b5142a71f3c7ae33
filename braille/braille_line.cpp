#include "braille_line.h"

#include "command_host.h"
#include "reading_session.h"
#include "spelling.h"

#include <QTimer>

namespace {

constexpr int kMessageMs = 4000;
// A routing key pressed again on the same word within this time spells it.
constexpr qint64 kSpellAgainMs = 1000;

}  // namespace

BrailleLine::BrailleLine(CommandHost& host, ReadingSession& session, BrailleDisplay& display, QObject* parent)
    : QObject(parent), host_(host), session_(session), display_(display), table_(LoadBrailleTable())
{
    messageTimer_ = new QTimer(this);
    messageTimer_->setSingleShot(true);
    messageTimer_->setInterval(kMessageMs);
    connect(messageTimer_, &QTimer::timeout, this, [this] {
        message_.clear();
        Redraw();
    });

    connect(&session_, &ReadingSession::textReplaced, this, [this] { ClearSentence(); });
    // Blocks put in before the sentence shown move it on; changed blocks are translated again.
    connect(&session_, &ReadingSession::pageArrived, this, [this](int at, int added, int) {
        if (sentence_ && sentence_->block >= at)
            sentence_->block += added;
    });
    connect(&session_, &ReadingSession::blocksChanged, this, [this] {
        if (sentence_ && !ShowSentence(*sentence_))
            ClearSentence();
    });
    connect(&session_, &ReadingSession::sentenceHeard, this, [this](ReadingPosition at) { Follow(at); });
    connect(&session_, &ReadingSession::wordHeard, this, [this](TextPlace word, int length) { FollowWord(word, length); });
    connect(&session_, &ReadingSession::readingStarted, this, [this] { ResumeFollowing(); });

    connect(&display_, &BrailleDisplay::appeared, this, [this] {
        // The windows depend on the display's width.
        if (sentence_)
            Retranslate();
        messageWindows_ = BrailleWindows(message_, display_.width());
        messageWindow_ = 0;
        Redraw();
    });
    connect(&display_, &BrailleDisplay::keyPressed, this,
            [this](BrailleKey key, int cell) { host_.RunSlot([=, this] { KeyPressed(key, cell); }); });
}

void BrailleLine::setTable(BrailleTable table)
{
    table_ = table;
    if (sentence_)
        Retranslate();
    Redraw();
}

void BrailleLine::setMessageTime(int ms) { messageTimer_->setInterval(ms); }

void BrailleLine::showMessage(const QString& text)
{
    if (!display_.connected())
        return;
    message_ = TranslateToBraille(text, table_).cells;
    messageWindows_ = BrailleWindows(message_, display_.width());
    messageWindow_ = 0;
    messageTimer_->start();
    Redraw();
}

// ---- following the voice ----

void BrailleLine::Follow(ReadingPosition at)
{
    if (!following_)
        return;
    if (sentence_ && *sentence_ == at)
        return;  // heard again (after an interjection): the window stays with the word
    if (ShowSentence(at))
        window_ = 0;
    Redraw();
}

void BrailleLine::FollowWord(TextPlace word, int length)
{
    if (!following_)
        return;
    const Document& document = session_.document();
    if (word.block < 0 || word.block >= document.blockCount())
        return;
    const ReadingPosition at{word.block, document.sentenceAt(word.block, word.offset)};
    if (!sentence_ || *sentence_ != at) {
        if (!ShowSentence(at))
            return;
    }
    marked_ = CellsOfText(braille_, static_cast<int>(word.offset) - sentenceStart_, length);
    if (marked_.length > 0)
        window_ = WindowOfCell(windows_, marked_.start);
    Redraw();
}

// Reading was started: the line is with the voice again, at the reader's sentence; a message
// still shown gives way to the text.
void BrailleLine::ResumeFollowing()
{
    following_ = true;
    message_.clear();
    messageTimer_->stop();
    const ReadingPosition at = session_.reader().position();
    if (sentence_ && *sentence_ == at)
        return;
    if (ShowSentence(at))
        window_ = 0;
    Redraw();
}

// ---- the display's keys ----

void BrailleLine::KeyPressed(BrailleKey key, int cell)
{
    if (PanMessage(key))
        return;
    // Any other key ends a message: the reading is what the key is about.
    if (!message_.isEmpty()) {
        message_.clear();
        messageTimer_->stop();
    }
    switch (key) {
    case BrailleKey::PanForward:
        Pan(true);
        break;
    case BrailleKey::PanBack:
        Pan(false);
        break;
    case BrailleKey::Route:
        Route(cell);
        break;
    }
    Redraw();
}

// A pan key within a message longer than the display moves through the message, and gives it its
// time again; false where the key is not for the message.
bool BrailleLine::PanMessage(BrailleKey key)
{
    if (message_.isEmpty() || key == BrailleKey::Route)
        return false;
    const int to = messageWindow_ + (key == BrailleKey::PanForward ? 1 : -1);
    if (to < 0 || to >= messageWindows_.size())
        return false;
    messageWindow_ = to;
    messageTimer_->start();
    Redraw();
    return true;
}

// The next window, or the first of the next sentence (running heads passed over); the voice
// goes on and the line stays here.
void BrailleLine::Pan(bool forward)
{
    if (!sentence_)
        return;
    // The line no longer follows the voice: the word it marked is no longer where the voice is.
    following_ = false;
    marked_ = {};
    if (forward && window_ + 1 < windows_.size()) {
        ++window_;
        return;
    }
    if (!forward && window_ > 0) {
        --window_;
        return;
    }
    const std::optional<ReadingPosition> next =
        forward ? session_.reader().sentenceAfter(*sentence_) : session_.reader().sentenceBefore(*sentence_);
    if (!next || !ShowSentence(*next))
        return;
    window_ = forward ? 0 : static_cast<int>(windows_.size()) - 1;
}

// Reading goes on from the word under the key; the same word again at once is spelled.
void BrailleLine::Route(int cell)
{
    if (!sentence_ || window_ >= windows_.size())
        return;
    const CellRange window = windows_.at(window_);
    if (cell < 0 || cell >= window.length)
        return;
    const int inSentence = WordOfCell(braille_, SentenceText(), window.start + cell);
    if (inSentence < 0)
        return;
    const int offset = sentenceStart_ + inSentence;
    const bool again = lastRoute_.isValid() && lastRoute_.elapsed() < kSpellAgainMs && lastRouted_ == offset &&
                       lastRoutedSentence_ == *sentence_;
    lastRoute_.start();
    lastRouted_ = offset;
    lastRoutedSentence_ = *sentence_;
    following_ = true;
    const QString text = SentenceText();
    if (again) {
        host_.StopSpeech();
        host_.Announce(SpellWord(WordAt(text, inSentence), Spelling::Letters), false);
        return;
    }
    marked_ = CellsOfText(braille_, inSentence, 1);
    session_.ReadFromWord({sentence_->block, offset});
}

// ---- what is shown ----

// The sentence becomes the one shown; false (nothing changed) where the document has no such
// sentence.
bool BrailleLine::ShowSentence(ReadingPosition at)
{
    const Document& document = session_.document();
    if (at.block < 0 || at.block >= document.blockCount() || at.sentence < 0 ||
        at.sentence >= document.sentenceCount(at.block))
        return false;
    sentence_ = at;
    braille_ = {};
    windows_.clear();
    window_ = 0;
    Retranslate();
    return true;
}

QString BrailleLine::SentenceText() const
{
    if (!sentence_)
        return QString();
    const DocumentBlock& block = session_.document().block(sentence_->block);
    const SentenceSpan& span = block.sentences.at(sentence_->sentence);
    return block.text.mid(span.start, span.length);
}

// The shown sentence in the table at the display's width; the window keeps its first character.
void BrailleLine::Retranslate()
{
    const int firstSource = window_ < windows_.size() && windows_.at(window_).start < braille_.sourceOfCell.size()
                                ? braille_.sourceOfCell.at(windows_.at(window_).start)
                                : 0;
    const DocumentBlock& block = session_.document().block(sentence_->block);
    sentenceStart_ = static_cast<int>(block.sentences.at(sentence_->sentence).start);
    const QString text = SentenceText();
    braille_ = TranslateToBraille(text, table_);
    windows_ = BrailleWindows(braille_.cells, display_.width());
    window_ = firstSource < braille_.cellOfSource.size() ? WindowOfCell(windows_, braille_.cellOfSource.at(firstSource)) : 0;
    marked_ = {};
}

void BrailleLine::ClearSentence()
{
    sentence_.reset();
    braille_ = {};
    windows_ = BrailleWindows({}, display_.width());
    window_ = 0;
    marked_ = {};
    following_ = true;
    Redraw();
}

void BrailleLine::Redraw()
{
    if (!display_.connected())
        return;
    if (!message_.isEmpty() && messageWindow_ < messageWindows_.size()) {
        display_.show(WindowDots(message_, messageWindows_.at(messageWindow_), display_.width()));
        return;
    }
    if (!sentence_ || windows_.isEmpty()) {
        display_.show(QByteArray());
        return;
    }
    display_.show(WindowDots(braille_.cells, windows_.at(std::min<int>(window_, windows_.size() - 1)),
                             display_.width(), marked_));
}
