/*
 * Maps a reading position in a table block to a cell and moves between cells. A table split into
 * parts (a first block and continuation blocks that share one tableStart) is treated as one table
 * with whole-table rows. A continuation's local row r is whole row rowOffset + r - 1, so its local
 * row 0 is never counted. CellAt gives the cell to start from and MovedCell the next one.
 * TableRow, TableRowNumber and SentenceOfCell turn a cell back into a row or into a sentence to
 * read from.
 */
#include "table_cursor.h"

#include <algorithm>

namespace {

// The parts of the table that `block` belongs to, in order.
QVector<int> PartsOf(const Document& document, int block)
{
    QVector<int> parts;
    const int start = document.block(block).tableStart;
    // The start >= 0 test in the condition makes a block outside any table yield no parts. Only
    // blocks after the table's start are scanned.
    for (int i = std::max(start, 0); i < document.blockCount() && start >= 0; ++i)
        if (document.block(i).kind == BlockKind::Table && document.block(i).tableStart == start)
            parts.append(i);
    return parts;
}

bool IsContinuation(const DocumentBlock& b) { return b.tableStart >= 0 && b.rowOffset > 0; }

// The cell in the whole table's row `row`, column `column`; nothing past its rows.
std::optional<TableCell> CellOfRow(const Document& document, int anyPart, int row, int column)
{
    if (row < 0)
        return std::nullopt;
    for (const int part : PartsOf(document, anyPart)) {
        const DocumentBlock& b = document.block(part);
        const int first = IsContinuation(b) ? b.rowOffset : 0;
        // Example: the first part has rows 0 to 4, and a continuation has rowOffset 5 with 4 rows.
        // Whole row 6 fails in the first part (6 is not below 5) and becomes local row 6 - 5 + 1 =
        // 2 in the continuation.
        const int local = IsContinuation(b) ? row - b.rowOffset + 1 : row;
        if (row >= first && local < b.cells.size())
            return TableCell{part, local, column};
    }
    return std::nullopt;
}

}  // namespace

std::optional<TableCell> CellAt(const Document& document, ReadingPosition position, const std::optional<TableCell>& last)
{
    if (position.block < 0 || position.block >= document.blockCount())
        return std::nullopt;
    const DocumentBlock& b = document.block(position.block);
    if (b.kind != BlockKind::Table || b.cells.isEmpty())
        return std::nullopt;
    int row = b.sentenceRows.value(position.sentence, -1);
    // Without a row for the sentence, the opening sentence starts at the first data row and any
    // later sentence at the last row.
    if (row < 0)
        row = position.sentence == 0 ? (IsContinuation(b) || !Headed(b.cells) ? 1 : 0) : static_cast<int>(b.cells.size()) - 1;
    // Staying in the row last moved to keeps that cell's column instead of going back to column 0.
    if (last && last->block == position.block && last->row == row)
        return last;
    return TableCell{position.block, row, 0};
}

std::optional<TableCell> MovedCell(const Document& document, const TableCell& from, CellMove move)
{
    const int columns = TableColumnCount(document, from.block);
    const int row = TableRow(document, from);
    switch (move) {
    case CellMove::Right:
        return from.column + 1 < columns ? std::optional(TableCell{from.block, from.row, from.column + 1}) : std::nullopt;
    case CellMove::Left:
        return from.column > 0 ? std::optional(TableCell{from.block, from.row, from.column - 1}) : std::nullopt;
    case CellMove::Down:
        return CellOfRow(document, from.block, row + 1, from.column);
    case CellMove::Up:  // a table without header has none to move to
        return row - 1 == 0 && !Headed(document.block(from.block).cells)
                   ? std::nullopt
                   : CellOfRow(document, from.block, row - 1, from.column);
    }
    return std::nullopt;
}

int TableRow(const Document& document, const TableCell& cell)
{
    const DocumentBlock& b = document.block(cell.block);
    return IsContinuation(b) ? b.rowOffset + cell.row - 1 : cell.row;
}

int TableRowCount(const Document& document, int block)
{
    const QVector<int> parts = PartsOf(document, block);
    if (parts.isEmpty())
        return 0;
    const DocumentBlock& last = document.block(parts.last());
    // Example: the last part is a continuation with rowOffset 5 and 4 rows, giving 5 + 4 - 1 = 8.
    return IsContinuation(last) ? last.rowOffset + static_cast<int>(last.cells.size()) - 1
                                : static_cast<int>(last.cells.size()) - (Headed(last.cells) ? 0 : 1);
}

int TableRowNumber(const Document& document, const TableCell& cell)
{
    // Rows are numbered from 1 for the listener: a headed table's row 0 is number 1, and an
    // unheaded table's row 1 is number 1.
    return TableRow(document, cell) + (Headed(document.block(cell.block).cells) ? 1 : 0);
}

int TableColumnCount(const Document& document, int block)
{
    const TableCells& cells = document.block(block).cells;
    return cells.isEmpty() ? 0 : static_cast<int>(cells.first().size());
}

int SentenceOfCell(const Document& document, const TableCell& cell)
{
    const QVector<int>& rows = document.block(cell.block).sentenceRows;
    // A row that no sentence reads falls back to sentence 0 instead of indexOf's -1.
    return std::max(0, static_cast<int>(rows.indexOf(cell.row)));
}
