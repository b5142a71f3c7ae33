// How the blocks that are not plain text are read and printed: a table row by row with its
// headers, a letter's head as who wrote when and about what, a figure as one word. Each form
// gives the text the voice reads, cut into the sentences the reader moves by.
#pragma once

#include "block_kind.h"
#include "sentence_splitter.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A table: its rows of cells, the first the header row.
using TableCells = QVector<QStringList>;

// What is read of a block, sentence by sentence, and what a table's sentences stand for.
struct SpokenBlock {
    QString text;
    QVector<SentenceSpan> sentences;
    QVector<int> sentenceRows;  // a table's: the row (0: the header row) each sentence reads, -1 for
                                // its opening and closing sentences; empty for other kinds
};

// The rows and cells of a table's text (rows parted by CR LF or LF, cells by TAB), rows of
// fewer cells filled up with empty ones; cells trimmed; empty rows left out but an empty first
// row (no header).
TableCells TableOf(const QString& text);

// A table read from `firstRow` on (a part on a later page begins after its repeated header), its
// first row read as row `rowNumberOffset` + 1 of the whole table of `rowCount` rows: "Tabelle mit C Spalten und
// R Zeilen." where the table begins, then each row with its cells under their headers
// ("Zeile 2: Leistung: Grundpreis, Betrag: 114,00 Euro."), and "Ende der Tabelle." where it ends
// (`ends` false: it goes on on the next page).
SpokenBlock SpokenTable(const TableCells& cells, int firstRow, int rowNumberOffset, int rowCount, bool ends);
// Whether the table's first row is its header (an empty first row: the table has none, and its
// rows are counted from the one after it).
bool Headed(const TableCells& cells);
// One cell under its header ("Betrag: 114,00 Euro"), without closing punctuation; an empty cell
// is "leer".
QString SpokenCell(const TableCells& cells, int row, int column);

// A letter's head: the fields of its text.
struct LetterHead {
    QString sender;
    QStringList recipient;
    QString date;
    QString subject;
    QStringList lines;  // in print order
};
LetterHead LetterHeadOf(const QString& text);
// "Brief von NAME, vom DATUM." and "Betreff: SUBJECT." (what the letter lacks left out).
SpokenBlock SpokenLetter(const LetterHead& head);
// The head again with its recipient, for the question about the document.
QString LetterAbout(const LetterHead& head);

// A figure: "Abbildung."
SpokenBlock SpokenFigure();

// A block as printed (the text export): a table a row a line, its cells parted by a TAB; a
// letter's head as its lines; anything else as read.
QString PrintedBlock(BlockKind kind, const QString& source, const QString& spoken);
