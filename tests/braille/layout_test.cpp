// The braille line's windows: cut only between words (a word longer than the display cut at
// its width), every cell in one window, the word heard marked within its window only.
#include "braille_layout.h"
#include "braille_translation.h"

#include <gtest/gtest.h>

#include <liblouis/liblouis.h>

#include <QString>
#include <QStringList>

namespace {

// Cells drawn as text: a blank is a space, any other character a cell with dots.
QByteArray cellsOf(const char* drawn)
{
    QByteArray cells;
    for (const char* c = drawn; *c; ++c)
        cells.append(*c == ' ' ? char(0) : char(1));
    return cells;
}

// The windows drawn back, parted by "|".
std::string drawn(const char* text, const QVector<CellRange>& windows)
{
    const std::string all(text);
    std::string out;
    for (const CellRange& w : windows)
        out += (out.empty() ? "" : "|") + all.substr(std::size_t(w.start), std::size_t(w.length));
    return out;
}

struct WindowCase {
    const char* cells;
    int width;
    const char* windows;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << '"' << c.cells << "\" at " << c.width; }

class Windows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Windows, BreakBetweenWords)
{
    const WindowCase& c = GetParam();
    EXPECT_EQ(drawn(c.cells, BrailleWindows(cellsOf(c.cells), c.width)), c.windows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Windows,
    ::testing::Values(WindowCase{"ab cd efg", 5, "ab cd|efg"},
                      WindowCase{"ab cd", 5, "ab cd"},                // fits exactly
                      WindowCase{"abc defgh", 5, "abc|defgh"},        // the next word exactly the width
                      WindowCase{"ab cdefghijk l", 5, "ab|cdefg|hijk|l"},  // a word longer than the width is cut
                      WindowCase{"abcdefghij", 5, "abcde|fghij"},
                      WindowCase{"  ab   cd  ", 4, "ab|cd"},            // blanks at the edges are in no window
                      WindowCase{"ab cd", 1, "a|b|c|d"},
                      WindowCase{"", 20, ""},
                      WindowCase{"   ", 20, ""}));

// A real text in Kurzschrift at each display width: every cell in exactly one window or a blank
// between two, no window wider than the display, none ending inside a word that would fit.
TEST(WindowsOfText, EveryCellOnceAtEveryWidth)
{
    const QString text = QStringLiteral(
        "Sehr geehrte Damen und Herren, hiermit erhalten Sie die Rechnung für die Leistungen im "
        "Abrechnungszeitraum vom 1. Januar bis zum 31. März; Donaudampfschifffahrtsgesellschaftskapitän "
        "ist ein langes Wort, das auf keine Zeile passt.");
    const BrailleText braille = TranslateToBraille(text, BrailleTable::Kurzschrift);
    const QByteArray& cells = braille.cells;
    for (const int width : {20, 40, 80}) {
        SCOPED_TRACE(width);
        const QVector<CellRange> windows = BrailleWindows(cells, width);
        int next = 0;
        for (const CellRange& w : windows) {
            ASSERT_LE(w.length, width);
            ASSERT_GT(w.length, 0);
            for (int c = next; c < w.start; ++c)
                EXPECT_EQ(cells.at(c), 0) << "cell " << c << " left out";
            EXPECT_NE(cells.at(w.start), 0);
            EXPECT_NE(cells.at(w.end() - 1), 0);
            if (w.end() < cells.size() && cells.at(w.end()) != 0) {
                // Cut inside a word: only a word longer than the display.
                int wordStart = w.end();
                while (wordStart > 0 && cells.at(wordStart - 1) != 0)
                    --wordStart;
                EXPECT_EQ(wordStart, w.start) << "a word split at cell " << w.end();
            }
            next = w.end();
        }
        for (int c = next; c < cells.size(); ++c)
            EXPECT_EQ(cells.at(c), 0) << "cell " << c << " left out";
    }
}

TEST(WindowOfCell, BlanksBetweenBelongToTheLaterWindow)
{
    const QVector<CellRange> windows = BrailleWindows(cellsOf("ab  cd ef"), 3);  // "ab|cd|ef"
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(WindowOfCell(windows, 0), 0);
    EXPECT_EQ(WindowOfCell(windows, 1), 0);
    EXPECT_EQ(WindowOfCell(windows, 2), 1);
    EXPECT_EQ(WindowOfCell(windows, 5), 1);
    EXPECT_EQ(WindowOfCell(windows, 4), 1);
    EXPECT_EQ(WindowOfCell(windows, 8), 2);
    EXPECT_EQ(WindowOfCell(windows, 50), 2);
}

TEST(WindowDots, MarksOnlyTheWordWithinTheWindowAndPads)
{
    const QByteArray cells = QByteArray::fromHex("0102000304050006");
    const CellRange window{3, 2};
    const QByteArray shown = WindowDots(cells, window, 4, CellRange{4, 4});
    EXPECT_EQ(shown.toHex().toStdString(), "03c40000");
    EXPECT_EQ(WindowDots(cells, {0, 2}, 4).toHex().toStdString(), "01020000");
}

}  // namespace
