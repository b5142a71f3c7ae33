// Moving through a table cell by cell. A table may stand in several blocks (a part a page, each
// part after the first beginning with the repeated header); its rows are counted through all of
// them, the header row first.
#pragma once

#include "Document.h"
#include "Reader.h"

#include <optional>

// A cell: the block of the part that holds its row, the row in that part's cells and the column.
struct TableCell {
    int block = -1;
    int row = 0;
    int column = 0;
    friend bool operator==(const TableCell&, const TableCell&) = default;
};

enum class CellMove { Right, Left, Down, Up };

// The cell at the reader's position: the row its sentence reads (the header row for the
// table's opening, the last row for its closing), in the column of `last` when that cell is in
// the same row, else in the first; nothing outside a table.
std::optional<TableCell> CellAt(const Document& document, ReadingPosition position, const std::optional<TableCell>& last);
// The cell beside, below or above; nothing at the table's edge.
std::optional<TableCell> MovedCell(const Document& document, const TableCell& from, CellMove move);
// Where the cell stands in the whole table (from 0), and the table's size.
int TableRow(const Document& document, const TableCell& cell);
// The rows as they are counted aloud (a header row counts, an empty one does not), and the
// number the cell's row is said by.
int TableRowCount(const Document& document, int block);
int TableRowNumber(const Document& document, const TableCell& cell);
int TableColumnCount(const Document& document, int block);
// The sentence of the part that reads the cell's row.
int SentenceOfCell(const Document& document, const TableCell& cell);
