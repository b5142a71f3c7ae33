// Text in braille through liblouis: the cells of a text in one of the German tables, and where
// each cell comes from in the text and each character went to, so that a word of the text can be
// found on the line and a cell of the line in the text (exact also where Kurzschrift contracts).
// liblouis is not reentrant: translate on one thread only (the program's: the GUI thread).
#pragma once

#include "braille_table.h"

#include <QByteArray>
#include <QString>
#include <QVector>

struct BrailleText {
    QByteArray cells;           // the dots of each cell: bit 0 is dot 1, ..., bit 7 dot 8
    QVector<int> sourceOfCell;  // for each cell, the text offset (UTF-16) of the character it shows
    QVector<int> cellOfSource;  // for each character of the text (UTF-16), its first cell
};

// The text in the table's braille; empty cells for an empty text, or where liblouis fails
// (its table missing).
BrailleText TranslateToBraille(const QString& text, BrailleTable table);
