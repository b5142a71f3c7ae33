/*
 * Cuts a sentence's braille cells into windows of the display's width, finds the window of a cell,
 * builds the dots one window shows and goes between cells and text offsets through BrailleText's
 * maps. BrailleWindows makes the ranges that WindowOfCell and WindowDots read. A cell of value 0
 * counts as blank in every function here.
 */
#include "braille_layout.h"

#include <QString>

#include <algorithm>

namespace {

bool blank(const QByteArray& cells, int i) { return cells.at(i) == 0; }

}  // namespace

QVector<CellRange> BrailleWindows(const QByteArray& cells, int width)
{
    QVector<CellRange> windows;
    const int count = static_cast<int>(cells.size());
    int start = 0;
    for (;;) {
        // Leading blanks are skipped, so each window starts on a dot-bearing cell; the blanks a
        // window ended on are passed over here too.
        while (start < count && blank(cells, start))
            ++start;
        // With a width of 0 or less no window is cut, and the result is the single empty window.
        if (start >= count || width <= 0)
            break;
        int end = std::min(start + width, count);
        // Example: cells "ab cde" (index 2 blank), width 4: end is 4 and cell 4 is inside "cde",
        // so back walks to 3 and the window is {0,2}; the next is {3,3}.
        if (end < count && !blank(cells, end)) {
            // The window would end inside a word: it ends before that word where it holds another.
            int back = end;
            while (back > start && !blank(cells, back - 1))
                --back;
            // Where back reaches start, one word fills the whole width, and it is cut at the width
            // instead.
            if (back > start)
                end = back;
        }
        int shown = end;
        while (shown > start && blank(cells, shown - 1))
            --shown;
        windows.append({start, shown - start});
        start = end;
    }
    // Callers can always read window 0.
    if (windows.isEmpty())
        windows.append({0, 0});
    return windows;
}

int WindowOfCell(const QVector<CellRange>& windows, int cell)
{
    // Windows are in order, so the first whose end lies past the cell holds it; past the last
    // window the last is given, and an empty list gives -1.
    for (int w = 0; w < windows.size(); ++w)
        if (cell < windows.at(w).end())
            return w;
    return static_cast<int>(windows.size()) - 1;
}

QByteArray WindowDots(const QByteArray& cells, CellRange window, int width, CellRange marked)
{
    // The result is always width bytes long, 0 for a negative width.
    QByteArray dots(std::max(width, 0), char(0));
    const int shown = std::min(window.length, width);
    for (int i = 0; i < shown; ++i) {
        const int cell = window.start + i;
        char d = cells.at(cell);
        // The default marked range {0,0} has end 0, so it marks no cell.
        if (cell >= marked.start && cell < marked.end())
            d = char(d | kWordMark);
        dots[i] = d;
    }
    return dots;
}

CellRange CellsOfText(const BrailleText& braille, int start, int length)
{
    int first = -1, last = -1;
    for (int c = 0; c < braille.sourceOfCell.size(); ++c) {
        const int source = braille.sourceOfCell.at(c);
        // Blank cells never count, so the range runs from the first to the last dot-bearing cell
        // of those characters; blanks between them are inside it.
        if (source >= start && source < start + length && !blank(braille.cells, c)) {
            if (first < 0)
                first = c;
            last = c;
        }
    }
    return first < 0 ? CellRange{} : CellRange{first, last - first + 1};
}

int WordOfCell(const BrailleText& braille, const QString& text, int cell)
{
    if (cell < 0 || cell >= braille.cells.size() || blank(braille.cells, cell))
        return -1;
    // The cell's source offset is clamped to the text and then walked back to just after the
    // previous whitespace: in "ein Wort", offset 6 gives 4.
    int offset = std::clamp(braille.sourceOfCell.at(cell), 0, static_cast<int>(text.size()));
    while (offset > 0 && !text.at(offset - 1).isSpace())
        --offset;
    return offset;
}
