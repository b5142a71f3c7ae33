// The reading view as a widget, offscreen: what it shows, how it reflows, its colours on
// screen, the highlight's pixels, where it scrolls and what a screen reader learns of it.
#include "ReadingView.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

namespace {

class ReadingViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(700, 420);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QImage shot()
    {
        QApplication::processEvents();
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Pixels of exactly this colour within the rectangle (viewport coordinates).
    static int count(const QImage& image, const QRect& rect, const QColor& colour)
    {
        const QRect area = rect.intersected(image.rect());
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixelColor(x, y).rgb() == colour.rgb();
        return n;
    }

    // The rectangle a range of one line covers, from the caret rectangles at its ends.
    QRect lineRect(int block, int start, int length)
    {
        const QTextCursor range = view.rangeCursor(block, start, length);
        QTextCursor from(view.document());
        from.setPosition(range.selectionStart());
        QTextCursor to(view.document());
        to.setPosition(range.selectionEnd());
        const QRect a = view.cursorRect(from);
        const QRect b = view.cursorRect(to);
        EXPECT_EQ(a.top(), b.top()) << "the range spans more than one line";
        return QRect(QPoint(a.left() + 2, a.top() + 1), QPoint(b.left() - 2, a.bottom() - 1));
    }

    QStringList paragraphs(int n)
    {
        QStringList blocks;
        for (int i = 0; i < n; ++i)
            blocks << QStringLiteral("Absatz %1 erzählt von der Straße. Er hat zwei Sätze.").arg(i);
        return blocks;
    }

    ReadingView view;
};

double widestLine(QTextDocument* document)
{
    double widest = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        document->documentLayout()->blockBoundingRect(block);  // lays the block out
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            widest = std::max(widest, block.layout()->lineAt(i).naturalTextWidth());
    }
    return widest;
}

}  // namespace

TEST_F(ReadingViewTest, ShowsPagesWithTheirParagraphsAndGrows)
{
    EXPECT_EQ(view.toPlainText(), kNoTextYet);
    EXPECT_EQ(view.shownBlocks(), 0);

    view.setPages({"Erster Absatz.", "Zweiter.", "Auf Seite zwei."}, {1, 1, 2});
    EXPECT_EQ(view.toPlainText(), "Seite 1\n\nErster Absatz.\n\nZweiter.\n\nSeite 2\n\nAuf Seite zwei.");
    view.appendPages({"Weiter auf zwei."}, {2});
    view.appendPages({"Drei.", "Mit\nZeilen."}, {3, 3});
    EXPECT_EQ(view.toPlainText(), "Seite 1\n\nErster Absatz.\n\nZweiter.\n\nSeite 2\n\nAuf Seite zwei.\n\n"
                                  "Weiter auf zwei.\n\nSeite 3\n\nDrei.\n\nMit\nZeilen.");
    EXPECT_EQ(view.shownBlocks(), 6);
    // Every block's characters are found where the block list has them.
    const QStringList all = {"Erster Absatz.", "Zweiter.", "Auf Seite zwei.", "Weiter auf zwei.", "Drei.", "Mit\nZeilen."};
    for (int i = 0; i < all.size(); ++i) {
        QString selected = view.rangeCursor(i, 0, int(all[i].size())).selectedText();
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        EXPECT_EQ(selected, all[i]);
    }
    EXPECT_EQ(view.rangeCursor(1, 3, 100).selectedText(), "iter.");  // clamped to the block
    EXPECT_TRUE(view.rangeCursor(6, 0, 1).isNull());
    EXPECT_TRUE(view.rangeCursor(-1, 0, 1).isNull());

    // A new text replaces the old; no text brings the hint back.
    view.setPages({"Neu."}, {4});
    EXPECT_EQ(view.toPlainText(), "Seite 4\n\nNeu.");
    view.setPages({}, {});
    EXPECT_EQ(view.toPlainText(), kNoTextYet);
    view.appendPages({"Wieder."}, {1});
    EXPECT_EQ(view.toPlainText(), "Seite 1\n\nWieder.");
}

// Pages arriving out of order, as recognition hands them over: each goes where its page
// belongs, with its heading, and every block is still found where the block list has it.
TEST_F(ReadingViewTest, PagesArrivingInAnyOrderGoWhereTheyBelong)
{
    struct Arrival {
        int at;  // where the document put the page's blocks
        QStringList blocks;
        int page;
    };
    const Arrival arrivals[] = {
        {0, {"Drei a.", "Drei b."}, 3},
        {0, {"Eins."}, 1},      // before the first block, at the document's start
        {3, {"Fünf."}, 5},      // after the last
        {1, {"Zwei."}, 2},      // between two pages
        {4, {"Vier."}, 4},
    };
    view.setPages({}, {});
    for (const Arrival& a : arrivals)
        view.insertPage(a.at, a.blocks, a.page);
    EXPECT_EQ(view.toPlainText(), "Seite 1\n\nEins.\n\nSeite 2\n\nZwei.\n\nSeite 3\n\nDrei a.\n\n"
                                  "Drei b.\n\nSeite 4\n\nVier.\n\nSeite 5\n\nFünf.");
    const QStringList all = {"Eins.", "Zwei.", "Drei a.", "Drei b.", "Vier.", "Fünf."};
    ASSERT_EQ(view.shownBlocks(), all.size());
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(view.rangeCursor(i, 0, int(all[i].size())).selectedText(), all[i]) << i;
    // Blocks that join a page already shown come without a second heading.
    view.insertPage(3, {"Drei c."}, 3);
    view.insertPage(2, {"Drei vorn."}, 3);
    EXPECT_EQ(view.toPlainText().count("Seite 3"), 1);
    EXPECT_EQ(view.rangeCursor(2, 0, 10).selectedText(), "Drei vorn.");
    EXPECT_EQ(view.rangeCursor(4, 0, 7).selectedText(), "Drei c.");
    EXPECT_EQ(view.rangeCursor(5, 0, 7).selectedText(), "Drei b.");
}

// While a document is read, pages arrive before and after the place being read: the sentence
// and the word stay highlighted, and the view keeps the line it shows at its top.
TEST_F(ReadingViewTest, AnArrivingPageKeepsTheHighlightAndThePlace)
{
    view.setPointSize(28);
    const auto page = [this](int n) {
        QStringList blocks = paragraphs(4);
        for (QString& b : blocks)
            b.prepend(QStringLiteral("S%1 ").arg(n));
        return blocks;
    };
    view.setPages(page(10) + page(11), QVector<int>(4, 10) + QVector<int>(4, 11));
    view.showSentence(6, 4, 30);
    view.showWord(6, 13, 6);
    QApplication::processEvents();
    const auto selected = [this] {
        QStringList texts;
        for (const QTextEdit::ExtraSelection& s : view.extraSelections())
            texts << s.cursor.selectedText();
        return texts;
    };
    const QStringList highlighted = selected();
    ASSERT_EQ(highlighted.size(), 2);
    const int caret = view.textCursor().position();
    const QString caretText = view.document()->findBlock(caret).text();
    const QString topText = view.cursorForPosition(QPoint(0, 0)).block().text();
    const int topLine = view.verticalScrollBar()->value() - view.cursorForPosition(QPoint(0, 0)).block().firstLineNumber();
    for (const int p : {12, 3, 1, 13, 2}) {
        SCOPED_TRACE(p);
        const int at = p > 10 ? view.shownBlocks() : p == 2 ? 4 : 0;
        view.insertPage(at, page(p), p);
        QApplication::processEvents();
        EXPECT_EQ(selected(), highlighted);
        EXPECT_EQ(view.document()->findBlock(view.textCursor().position()).text(), caretText);
        EXPECT_EQ(view.cursorForPosition(QPoint(0, 0)).block().text(), topText);
        EXPECT_EQ(view.verticalScrollBar()->value() - view.cursorForPosition(QPoint(0, 0)).block().firstLineNumber(), topLine);
    }
    EXPECT_EQ(view.shownBlocks(), 7 * 4);
}

TEST_F(ReadingViewTest, ReflowsToItsWidthWithoutSidewaysScrollingAtAnySize)
{
    const QString compound = QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichen");
    view.setPages({compound + " " + compound, paragraphs(3).join(' ')}, {1, 1});
    for (const QSize size : {QSize(700, 420), QSize(260, 300)}) {
        view.resize(size);
        for (int points : {12, 28, 96}) {
            SCOPED_TRACE(points);
            view.setPointSize(points);
            QApplication::processEvents();
            EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
            EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
            EXPECT_LE(widestLine(view.document()), view.viewport()->width());
        }
    }
    EXPECT_EQ(view.pointSize(), 96);
    EXPECT_EQ(QFontInfo(view.font()).styleHint(), QFont::SansSerif);
}

TEST_F(ReadingViewTest, EachSchemeColoursTheScreen)
{
    view.setPointSize(28);
    view.setPages({"Lesen"}, {1});
    for (const ColorScheme& scheme : ColorSchemes()) {
        SCOPED_TRACE(scheme.key);
        view.setColorScheme(scheme);
        const QImage image = shot();
        const QRect all = image.rect();
        // Below the short text the page is the scheme's ground, and the letters its text colour.
        const QRect below(0, all.height() / 2, all.width(), all.height() / 2);
        EXPECT_EQ(count(image, below, scheme.base), below.width() * below.height());
        EXPECT_GT(count(image, all, scheme.text), 40);
    }
}

TEST_F(ReadingViewTest, HighlightsTheSentenceAndTheWordInTheirColours)
{
    view.resize(1100, 420);
    view.setPointSize(16);
    view.setPages({"Erster Satz hier. Zweiter Satz folgt hier.", "Noch ein Absatz."}, {1, 1});
    const ColorScheme& scheme = ColorSchemes()[0];
    view.showSentence(0, 18, 24);
    const QRect sentence = lineRect(0, 18, 24);
    const QRect before = lineRect(0, 0, 17);
    QImage image = shot();
    const int area = sentence.width() * sentence.height();
    EXPECT_GT(count(image, sentence, scheme.sentenceBase), area / 2);
    EXPECT_EQ(count(image, before, scheme.sentenceBase), 0);
    EXPECT_EQ(count(image, image.rect(), scheme.wordBase), 0);

    view.showWord(0, 26, 4);  // "Satz"
    const QRect word = lineRect(0, 26, 4);
    image = shot();
    EXPECT_GT(count(image, word, scheme.wordBase), word.width() * word.height() / 2);
    EXPECT_GT(count(image, lineRect(0, 31, 11), scheme.sentenceBase), 0);  // the rest of the sentence

    // The next sentence moves the highlight; the word goes with the old one.
    view.showSentence(1, 0, 16);
    image = shot();
    EXPECT_EQ(count(image, sentence, scheme.sentenceBase), 0);
    EXPECT_EQ(count(image, image.rect(), scheme.wordBase), 0);
    EXPECT_GT(count(image, lineRect(1, 0, 16), scheme.sentenceBase), 0);

    // A new scheme repaints the highlight in its colours.
    view.setColorScheme(ColorSchemes()[2]);
    image = shot();
    EXPECT_GT(count(image, lineRect(1, 0, 16), ColorSchemes()[2].sentenceBase), 0);

    view.clearHighlight();
    image = shot();
    EXPECT_EQ(count(image, image.rect(), ColorSchemes()[2].sentenceBase), 0);
    // A block that is not shown highlights nothing.
    view.showSentence(7, 0, 3);
    EXPECT_TRUE(view.extraSelections().isEmpty());
}

TEST_F(ReadingViewTest, TheSentenceStaysInTheUpperThirdWithTheCaretAtItsStart)
{
    view.setPointSize(28);
    view.setPages(paragraphs(40), QVector<int>(40, 1));
    const int third = view.viewport()->height() / 3;
    for (int block : {30, 5, 39, 0, 20}) {
        SCOPED_TRACE(block);
        view.showSentence(block, 10, 12);
        QApplication::processEvents();
        const int start = view.rangeCursor(block, 10, 12).selectionStart();
        QTextCursor at(view.document());
        at.setPosition(start);
        const QRect rect = view.cursorRect(at);
        EXPECT_GE(rect.top(), 0);
        EXPECT_LT(rect.top(), third);
        EXPECT_EQ(view.textCursor().position(), start);
    }
    // At a larger size (fewer lines in view) after a resize it is still there.
    view.showSentence(25, 0, 5);
    view.setPointSize(72);
    view.resize(500, 600);
    QApplication::processEvents();
    QTest::qWait(20);
    QTextCursor at(view.document());
    at.setPosition(view.rangeCursor(25, 0, 5).selectionStart());
    EXPECT_GE(view.cursorRect(at).top(), 0);
    EXPECT_LT(view.cursorRect(at).top(), view.viewport()->height() / 3);
}

TEST_F(ReadingViewTest, IsAReadOnlyTextNamedLeseansichtThatTakesNoFocus)
{
    view.setPages(paragraphs(3), {1, 1, 1});
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(view.contextMenuPolicy(), Qt::NoContextMenu);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), "Leseansicht");
    EXPECT_TRUE(node->state().readOnly);
    EXPECT_FALSE(node->state().editable);
    EXPECT_FALSE(node->state().focusable);
    ASSERT_NE(node->textInterface(), nullptr);
    view.showSentence(2, 11, 20);
    EXPECT_EQ(node->textInterface()->cursorPosition(), view.rangeCursor(2, 11, 20).selectionStart());
    EXPECT_EQ(node->textInterface()->text(0, node->textInterface()->characterCount()), view.toPlainText());
}

TEST_F(ReadingViewTest, CtrlWithTheWheelAsksForSizeSteps)
{
    QSignalSpy steps(&view, &ReadingView::sizeStepRequested);
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(50, 50);
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    };
    wheel(120, Qt::ControlModifier);
    wheel(-240, Qt::ControlModifier);
    wheel(60, Qt::ControlModifier);  // half a notch: nothing yet
    wheel(60, Qt::ControlModifier);
    wheel(120, Qt::NoModifier);  // plain scrolling
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0][0].toInt(), 1);
    EXPECT_EQ(steps[1][0].toInt(), -2);
    EXPECT_EQ(steps[2][0].toInt(), 1);
    EXPECT_EQ(view.font().pointSize(), kDefaultPointSize);  // Qt's own zoom stays out of it
}
