// The reading view: the text being read, page by page with its paragraphs, reflowed to the
// width of the window in a large sans font, with the sentence being heard highlighted and
// the word being heard more strongly within it (extra selections: the text itself is never
// changed for it). Read-only, and it never takes the keyboard: the log view keeps it. On
// the accessibility tree it is a read-only text named "Leseansicht" whose caret stands at
// the start of the sentence being heard.
//
// Places in the text are given as the blocks the window's block list holds: a block's
// index and a character range within its text.
#pragma once

#include "ViewStyle.h"
#include "shown_block.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QVector>

#include <optional>

inline const QString kNoTextYet = QStringLiteral(
    "Noch kein Text. Legen Sie eine Seite auf und drücken Sie STRG + N, oder öffnen Sie eine Datei mit STRG + O.");

class ReadingView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ReadingView(QWidget* parent = nullptr);

    // Shows these blocks, each on the 1-based page pages[i], in place of what was shown;
    // no blocks shows the hint that there is no text yet.
    // Blocks shown otherwise than read (a table as a grid) come as ShownBlocks.
    void setPages(const QStringList& blocks, const QVector<int>& pages);
    void setShownPages(const QVector<ShownBlock>& blocks, const QVector<int>& pages);
    // The word of the page headings shown from now on: "Seite", or "Abschnitt" for the sections
    // of a file without printed pages.
    void setPageNoun(const QString& noun) { pageNoun_ = noun; }
    // Adds blocks after those shown (a document growing page by page).
    void appendPages(const QStringList& blocks, const QVector<int>& pages);
    void appendShownPages(const QVector<ShownBlock>& blocks, const QVector<int>& pages);
    // Puts the blocks of one page (1-based) before block `at` (`at` == shownBlocks(): after the
    // last), as a page recognised out of order arrives. The highlight, the word and what the view
    // shows at its top stay; the cost does not grow with the blocks already shown.
    void insertPage(int at, const QStringList& blocks, int page);
    void insertShownPage(int at, const QVector<ShownBlock>& blocks, int page);

    // The sentence being heard: highlighted, scrolled into the upper third of the view,
    // the caret at its start. A block that is not shown clears the highlight.
    void showSentence(int block, int start, int length);
    // The word being heard, highlighted more strongly; the view follows it down a sentence
    // longer than the view.
    void showWord(int block, int start, int length);
    void clearHighlight();

    void setPointSize(int points);
    int pointSize() const;
    void setColorScheme(const ColorScheme& scheme);
    const ColorScheme& colorScheme() const { return scheme_; }

    // Number of blocks shown (0 while the hint shows).
    int shownBlocks() const { return static_cast<int>(starts_.size()); }
    // The characters of a block's read text as a selection in the view's document, clamped to
    // the block's text; a null cursor for a block that is not shown, or for characters a block
    // shown otherwise does not show.
    QTextCursor rangeCursor(int block, int start, int length) const;

signals:
    // Ctrl with the mouse wheel: steps up (positive) or down the print sizes.
    void sizeStepRequested(int steps);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Range {
        int block = 0;
        int start = 0;
        int length = 0;
    };

    void addBlocks(const QVector<ShownBlock>& blocks, const QVector<int>& pages);
    void insertBlock(QTextCursor& cursor, const ShownBlock& block);
    void keepTopLine(const QTextBlock& top, int lineInTop);
    void updateSelections();
    void scrollIntoUpperThird(int position);
    void keepHighlightInView();

    ColorScheme scheme_;
    QVector<int> starts_;   // document position of each block's first character
    QVector<int> lengths_;  // length of each block's shown text
    QVector<QVector<ShownSpan>> spans_;  // each block's places, where it is shown otherwise than read
    QVector<int> pages_;    // page of each block
    int lastPage_ = 0;
    QString pageNoun_ = QStringLiteral("Seite");
    std::optional<Range> sentence_;
    std::optional<Range> word_;
    int wheelDelta_ = 0;
};
