// The braille line: a follower of the reading session. It shows the sentence being read in the
// chosen braille table, the word being heard marked with dots 7 and 8, in windows of the
// display's width that follow the voice. The pan keys move window by window, on into the next
// or previous sentence, without stopping the voice; the line then stays where it was panned to
// until reading is started again (a reading key) or a routing key is pressed. A routing key
// reads on from the word under it; pressed twice on a word, it spells it. Messages flash on
// the line for a few seconds, then the reading comes back; the pan keys read a message longer
// than the display on, its time starting again.
#pragma once

#include "braille_display.h"
#include "braille_layout.h"
#include "braille_table.h"

#include "Reader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

class CommandHost;
class QTimer;
class ReadingSession;

class BrailleLine : public QObject {
    Q_OBJECT
public:
    BrailleLine(CommandHost& host, ReadingSession& session, BrailleDisplay& display, QObject* parent = nullptr);

    BrailleTable table() const { return table_; }
    void setTable(BrailleTable table);
    // A message, shown for the message time (or until a key of the display other than a pan key
    // within the message is pressed).
    void showMessage(const QString& text);
    void setMessageTime(int ms);

private:
    void Follow(ReadingPosition at);
    void FollowWord(TextPlace word, int length);
    void ResumeFollowing();
    void KeyPressed(BrailleKey key, int cell);
    bool PanMessage(BrailleKey key);
    void Pan(bool forward);
    void Route(int cell);
    bool ShowSentence(ReadingPosition at);
    void Retranslate();
    void ClearSentence();
    void Redraw();
    QString SentenceText() const;

    CommandHost& host_;
    ReadingSession& session_;
    BrailleDisplay& display_;
    BrailleTable table_;

    std::optional<ReadingPosition> sentence_;  // the sentence shown
    int sentenceStart_ = 0;                    // where it starts in its block
    BrailleText braille_;                      // its cells
    QVector<CellRange> windows_;
    int window_ = 0;
    CellRange marked_;                         // the word heard, in cells of the sentence
    bool following_ = true;                    // the line moves with the voice

    QByteArray message_;  // the message flashed (its cells), while its time runs
    QVector<CellRange> messageWindows_;
    int messageWindow_ = 0;
    QTimer* messageTimer_ = nullptr;

    int lastRouted_ = -1;  // the word a routing key reached last (offset in its block), for spelling
    ReadingPosition lastRoutedSentence_;
    QElapsedTimer lastRoute_;
};
