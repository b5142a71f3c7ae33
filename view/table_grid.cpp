#include "table_grid.h"

#include <algorithm>

namespace {

const QString kColumnRule = QStringLiteral(" \u2502 ");   // " │ "
const QChar kRule = QChar(0x2500);                         // "─"
const QString kCrossing = QStringLiteral("\u2500\u253C\u2500");  // "─┼─"

struct GridText {
    ShownBlock block;
    QVector<int> rowStarts;  // where each row of cells begins in the shown text (-1: not shown)
    QVector<QVector<int>> cellStarts;

    void newLine()
    {
        if (!block.text.isEmpty())
            block.text += QChar::LineSeparator;
    }
};

QVector<int> ColumnWidths(const TableCells& cells)
{
    QVector<int> widths(cells.isEmpty() ? 0 : cells.first().size(), 0);
    for (const QStringList& row : cells)
        for (qsizetype c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], static_cast<int>(row.at(c).size()));
    return widths;
}

void AddRow(GridText& grid, const TableCells& cells, int row, const QVector<int>& widths)
{
    grid.newLine();
    grid.rowStarts[row] = static_cast<int>(grid.block.text.size());
    QString line;
    for (int c = 0; c < widths.size(); ++c) {
        if (c > 0)
            line += kColumnRule;
        grid.cellStarts[row][c] = grid.rowStarts[row] + static_cast<int>(line.size());
        const QString& cell = cells.at(row).at(c);
        line += c + 1 < widths.size() ? cell.leftJustified(widths[c]) : cell;
    }
    grid.block.text += line;
}

void AddRule(GridText& grid, const QVector<int>& widths)
{
    grid.newLine();
    QStringList parts;
    for (const int width : widths)
        parts << QString(std::max(width, 1), kRule);
    grid.block.text += parts.join(kCrossing);
}

// The spans of a row's sentence ("Zeile 2: Leistung: Grundpreis, Betrag: 114,00 Euro."): the
// whole sentence is its line; each cell's value is its cell, each header named is its header cell.
void MapRowSentence(GridText& grid, const DocumentBlock& table, const SentenceSpan& sentence, int row)
{
    const int line = grid.rowStarts.value(row, -1);
    if (line < 0)
        return;
    const qsizetype lineEnd = grid.block.text.indexOf(QChar::LineSeparator, line);
    const int lineLength = static_cast<int>((lineEnd < 0 ? grid.block.text.size() : lineEnd) - line);
    const int start = static_cast<int>(sentence.start);
    grid.block.spans.append({start, static_cast<int>(sentence.length), line, lineLength, ShownSpan::Mapping::Entire});
    const QString text = table.text.mid(sentence.start, sentence.length);
    int at = static_cast<int>(text.indexOf(QStringLiteral(": ")));
    if (at < 0)
        return;
    at += 2;
    const TableCells& cells = table.cells;
    for (int c = 0; c < cells.at(row).size(); ++c) {
        const QString& shown = cells.at(row).at(c);
        if (shown.isEmpty())
            continue;
        const QString part = SpokenCell(cells, row, c);
        if (text.mid(at, part.size()) != part)
            return;  // not the form this grid knows: the row's line alone is mapped
        const QString header = row > 0 ? SpokenCell(cells, 0, c) : QString();
        const bool named = row > 0 && !cells.at(0).at(c).isEmpty();
        int value = at;
        if (named) {
            const int headerStart = grid.cellStarts.value(0).value(c, -1);
            if (headerStart >= 0)
                grid.block.spans.append({start + at, static_cast<int>(header.size()), headerStart,
                                         static_cast<int>(cells.at(0).at(c).size()),
                                         header == cells.at(0).at(c) ? ShownSpan::Mapping::Same : ShownSpan::Mapping::Whole});
            value += static_cast<int>(header.size()) + 2;
        }
        const QString spoken = text.mid(value, at + part.size() - value);
        grid.block.spans.append({start + value, static_cast<int>(spoken.size()), grid.cellStarts[row][c],
                                 static_cast<int>(shown.size()),
                                 spoken == shown ? ShownSpan::Mapping::Same : ShownSpan::Mapping::Whole});
        at += static_cast<int>(part.size()) + 2;  // ", " between the cells
    }
}

void AddCaption(GridText& grid, const DocumentBlock& table, const SentenceSpan& sentence)
{
    grid.newLine();
    const int shown = static_cast<int>(grid.block.text.size());
    grid.block.text += table.text.mid(sentence.start, sentence.length);
    grid.block.spans.append({static_cast<int>(sentence.start), static_cast<int>(sentence.length), shown,
                             static_cast<int>(sentence.length), ShownSpan::Mapping::Same});
}

}  // namespace

ShownBlock TableGrid(const DocumentBlock& table)
{
    GridText grid;
    grid.block.grid = true;
    const TableCells& cells = table.cells;
    const QVector<int> widths = ColumnWidths(cells);
    grid.rowStarts.fill(-1, cells.size());
    grid.cellStarts.fill(QVector<int>(widths.size(), -1), cells.size());
    const auto& rows = table.sentenceRows;
    const auto firstRowSentence = std::find_if(rows.cbegin(), rows.cend(), [](int row) { return row >= 0; }) - rows.cbegin();
    // The sentences before the first row (the table's size) above the grid, the rest below it.
    for (qsizetype s = 0; s < firstRowSentence && s < table.sentences.size(); ++s)
        AddCaption(grid, table, table.sentences.at(s));
    for (int row = Headed(cells) ? 0 : 1; row < cells.size(); ++row) {
        AddRow(grid, cells, row, widths);
        if (row == 0)
            AddRule(grid, widths);
    }
    for (qsizetype s = firstRowSentence; s < table.sentences.size(); ++s) {
        const int row = rows.value(s, -1);
        if (row >= 0 && row < cells.size())
            MapRowSentence(grid, table, table.sentences.at(s), row);
        else
            AddCaption(grid, table, table.sentences.at(s));
    }
    return grid.block;
}
