// The braille line as plain functions: how a sentence's cells are cut into windows of the
// display's width, the spoken word's cells marked, and a cell of the line found in the text.
#pragma once

#include "braille_translation.h"

#include <QByteArray>
#include <QVector>

// A run of cells of a line.
struct CellRange {
    int start = 0;
    int length = 0;
    int end() const { return start + length; }
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

// Dots 7 and 8: the mark under the word being heard.
constexpr char kWordMark = char(0xC0);

// The windows the cells are read in, in order: each at most `width` cells, broken only at blank
// cells (a word longer than the width is cut at it); the blanks where a window ends are in no
// window. No cells, or nothing but blanks: one empty window.
QVector<CellRange> BrailleWindows(const QByteArray& cells, int width);

// The window holding the cell; a cell in the blanks between two windows belongs to the later one.
int WindowOfCell(const QVector<CellRange>& windows, int cell);

// What the display shows of a window: its cells, the cells of `marked` within it given dots 7
// and 8, and blanks to the display's width.
QByteArray WindowDots(const QByteArray& cells, CellRange window, int width, CellRange marked = {});

// The cells showing the characters [start, start + length) of the text (blank cells at its end
// left out); an empty range where none do.
CellRange CellsOfText(const BrailleText& braille, int start, int length);

// The text offset where the word starts whose cell this is (a routing key's cell); -1 for a
// blank cell or one past the cells.
int WordOfCell(const BrailleText& braille, const QString& text, int cell);
