#include "ReadingView.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QString kBetween = QStringLiteral("\n\n");  // an empty line between paragraphs

QVector<ShownBlock> AsShown(const QStringList& texts)
{
    return QVector<ShownBlock>(texts.cbegin(), texts.cend());
}

// A grid's columns line up only in letters of one width; its size follows the view's.
QTextCharFormat gridFormat()
{
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Monospace")});
    format.setFontFixedPitch(true);
    format.setFontStyleHint(QFont::Monospace);
    return format;
}

QTextCharFormat headingFormat()
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setFontUnderline(true);
    return format;
}

}  // namespace

ReadingView::ReadingView(QWidget* parent) : QPlainTextEdit(parent), scheme_(ColorSchemes()[0])
{
    setObjectName(QStringLiteral("ReadingView"));
    setAccessibleName(QStringLiteral("Leseansicht"));
    setReadOnly(true);
    // The keyboard stays with the log view: no focus, no caret to move, no context menu.
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setContextMenuPolicy(Qt::NoContextMenu);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word wider than the view (a long compound at 96 points) breaks anywhere rather than
    // calling for sideways scrolling.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets the last lines scroll up to the top, so the last sentence can stand in the upper third.
    setCenterOnScroll(true);
    QFont sans(QStringLiteral("Sans Serif"));
    sans.setStyleHint(QFont::SansSerif);
    sans.setPointSize(kDefaultPointSize);
    setFont(sans);
    setColorScheme(scheme_);
    setPages({}, {});
}

void ReadingView::setPages(const QStringList& blocks, const QVector<int>& pages)
{
    setShownPages(AsShown(blocks), pages);
}

void ReadingView::setShownPages(const QVector<ShownBlock>& blocks, const QVector<int>& pages)
{
    sentence_.reset();
    word_.reset();
    setExtraSelections({});
    starts_.clear();
    lengths_.clear();
    spans_.clear();
    pages_.clear();
    lastPage_ = 0;
    document()->clear();
    if (blocks.isEmpty())
        document()->setPlainText(kNoTextYet);
    else
        addBlocks(blocks, pages);
    setTextCursor(QTextCursor(document()));
}

void ReadingView::appendPages(const QStringList& blocks, const QVector<int>& pages)
{
    appendShownPages(AsShown(blocks), pages);
}

void ReadingView::appendShownPages(const QVector<ShownBlock>& blocks, const QVector<int>& pages)
{
    if (starts_.isEmpty())
        setShownPages(blocks, pages);
    else
        addBlocks(blocks, pages);
}

// Each page begins with its heading "Seite N" ("Abschnitt N" for sections); an empty line separates every paragraph.
void ReadingView::addBlocks(const QVector<ShownBlock>& blocks, const QVector<int>& pages)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const QTextCharFormat plain;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const int page = i < pages.size() && pages[i] > 0 ? pages[i] : qMax(lastPage_, 1);
        const bool first = starts_.isEmpty();
        if (page != lastPage_) {
            if (!first)
                cursor.insertText(kBetween, plain);
            cursor.insertText(QStringLiteral("%1 %2").arg(pageNoun_).arg(page), headingFormat());
            lastPage_ = page;
        }
        if (!first || cursor.position() > 0)
            cursor.insertText(kBetween, plain);
        pages_.append(page);
        insertBlock(cursor, blocks[i]);
    }
    cursor.endEditBlock();
}

// Records where a block begins and what it maps, and puts its text in at the cursor.
void ReadingView::insertBlock(QTextCursor& cursor, const ShownBlock& block)
{
    starts_.append(cursor.position());
    lengths_.append(static_cast<int>(block.text.size()));
    spans_.append(block.spans);
    cursor.insertText(block.text, block.grid ? gridFormat() : QTextCharFormat());
}

void ReadingView::insertPage(int at, const QStringList& blocks, int page)
{
    insertShownPage(at, AsShown(blocks), page);
}

void ReadingView::insertShownPage(int at, const QVector<ShownBlock>& blocks, int page)
{
    const int shown = shownBlocks();
    if (blocks.isEmpty())
        return;
    if (at < 0 || at >= shown) {
        appendShownPages(blocks, QVector<int>(blocks.size(), page));
        return;
    }
    const QTextBlock top = firstVisibleBlock();
    const int topPosition = top.position();
    const int topNumber = top.blockNumber();
    const int lineInTop = verticalScrollBar()->value() - top.firstLineNumber();
    const int blocksBefore = document()->blockCount();
    // Before block `at` itself when it is on the same page; else before its page's heading
    // "Seite N", two lines above it.
    const bool sameAfter = pages_[at] == page;
    const bool sameBefore = at > 0 && pages_[at - 1] == page;
    const int position = sameAfter ? starts_[at] : document()->findBlock(starts_[at]).previous().previous().position();
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.beginEditBlock();
    const QTextCharFormat plain;
    if (!sameAfter && !sameBefore) {
        cursor.insertText(QStringLiteral("%1 %2").arg(pageNoun_).arg(page), headingFormat());
        cursor.insertText(kBetween, plain);
    }
    // The new blocks are recorded at the end, then moved to their place among the others.
    for (const ShownBlock& block : blocks) {
        insertBlock(cursor, block);
        cursor.insertText(kBetween, plain);
    }
    cursor.endEditBlock();
    const int moved = cursor.position() - position;
    for (int i = at; i < shown; ++i)
        starts_[i] += moved;
    const auto toPlace = [at, shown](auto& list) {
        std::rotate(list.begin() + at, list.begin() + shown, list.end());
    };
    toPlace(starts_);
    toPlace(lengths_);
    toPlace(spans_);
    pages_.insert(at, blocks.size(), page);
    const int added = static_cast<int>(blocks.size());
    for (std::optional<Range>* range : {&sentence_, &word_})
        if (*range && (*range)->block >= at)
            (*range)->block += added;
    updateSelections();
    if (position <= topPosition)
        keepTopLine(document()->findBlockByNumber(topNumber + document()->blockCount() - blocksBefore), lineInTop);
}

// Text put in above the view's top moves it back to the line that stood there.
void ReadingView::keepTopLine(const QTextBlock& top, int lineInTop)
{
    if (top.isValid())
        verticalScrollBar()->setValue(top.firstLineNumber() + lineInTop);
}

QTextCursor ReadingView::rangeCursor(int block, int start, int length) const
{
    if (block < 0 || block >= starts_.size())
        return QTextCursor();
    const auto shown = ShownRange(spans_[block], start, length);
    if (!shown)
        return QTextCursor();
    const int size = lengths_[block];
    const int from = qBound(0, shown->first, size);
    const int to = qBound(from, shown->second > 0 ? from + shown->second : from, size);
    QTextCursor cursor(document());
    cursor.setPosition(starts_[block] + from);
    cursor.setPosition(starts_[block] + to, QTextCursor::KeepAnchor);
    return cursor;
}

void ReadingView::showSentence(int block, int start, int length)
{
    const QTextCursor range = rangeCursor(block, start, length);
    if (range.isNull()) {
        clearHighlight();
        return;
    }
    sentence_ = Range{block, start, length};
    word_.reset();
    updateSelections();
    QTextCursor caret(document());
    caret.setPosition(range.selectionStart());
    setTextCursor(caret);
    scrollIntoUpperThird(range.selectionStart());
}

void ReadingView::showWord(int block, int start, int length)
{
    const QTextCursor range = rangeCursor(block, start, length);
    if (range.isNull())
        return;
    word_ = Range{block, start, length};
    updateSelections();
    // Within a sentence longer than the view, the view moves on with the voice.
    const QRect word = cursorRect(range);
    if (word.top() < 0 || word.bottom() > viewport()->height())
        scrollIntoUpperThird(range.selectionEnd());
}

void ReadingView::clearHighlight()
{
    sentence_.reset();
    word_.reset();
    updateSelections();
}

void ReadingView::updateSelections()
{
    QList<QTextEdit::ExtraSelection> selections;
    const auto add = [&](const std::optional<Range>& range, const QColor& text, const QColor& base) {
        if (!range)
            return;
        QTextEdit::ExtraSelection selection;
        selection.cursor = rangeCursor(range->block, range->start, range->length);
        selection.format.setForeground(text);
        selection.format.setBackground(base);
        selections.append(selection);
    };
    add(sentence_, scheme_.sentenceText, scheme_.sentenceBase);
    add(word_, scheme_.wordText, scheme_.wordBase);  // painted over the sentence
    setExtraSelections(selections);
}

// The view scrolls by lines; lines are laid out lazily, so the position is measured again
// after each move until it stands in the upper third (or the view can move no further).
void ReadingView::scrollIntoUpperThird(int position)
{
    QTextCursor at(document());
    at.setPosition(position);
    QScrollBar* bar = verticalScrollBar();
    const int third = viewport()->height() / 3;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QRect rect = cursorRect(at);
        if (rect.top() >= 0 && rect.top() < third && rect.bottom() <= viewport()->height())
            return;
        const int line = qMax(1, rect.height());
        const int target = qMax(0, (third - line) / 2);
        const int lines = (rect.top() - target) / line;
        const int before = bar->value();
        bar->setValue(before + (lines != 0 ? lines : (rect.top() < target ? -1 : 1)));
        if (bar->value() == before)
            return;
    }
}

void ReadingView::keepHighlightInView()
{
    if (!sentence_)
        return;
    const QTextCursor range = rangeCursor(sentence_->block, sentence_->start, sentence_->length);
    scrollIntoUpperThird(range.selectionStart());
}

void ReadingView::setPointSize(int points)
{
    QFont larger = font();
    larger.setPointSize(ValidPointSize(points));
    setFont(larger);
    keepHighlightInView();
}

int ReadingView::pointSize() const { return font().pointSize(); }

void ReadingView::setColorScheme(const ColorScheme& scheme)
{
    scheme_ = scheme;
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Text, scheme.text);
        colours.setColor(group, QPalette::Base, scheme.base);
        colours.setColor(group, QPalette::Window, scheme.base);
        colours.setColor(group, QPalette::WindowText, scheme.text);
    }
    setPalette(colours);
    updateSelections();
}

void ReadingView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // A notch is 120; finer wheels and touchpads add up to notches.
    wheelDelta_ += event->angleDelta().y();
    const int steps = wheelDelta_ / 120;
    wheelDelta_ -= steps * 120;
    if (steps != 0)
        emit sizeStepRequested(steps);
    event->accept();
}

// The text reflows to the new width; the sentence being heard stays where the eye finds it.
void ReadingView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    if (sentence_)
        QTimer::singleShot(0, this, [this] { keepHighlightInView(); });
}
