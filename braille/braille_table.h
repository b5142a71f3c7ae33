// The braille tables the line is written in: German Kurzschrift (contracted), Vollschrift
// (uncontracted) and eight-dot Computerbraille, their liblouis table files, the names they are
// said by, and the choice kept in the settings file (Braille/Table).
#pragma once

#include <QString>

enum class BrailleTable { Kurzschrift, Vollschrift, Computerbraille };

// The liblouis table list for the table ("de-g2.ctb", ...).
const char* BrailleTableFile(BrailleTable table);
// "Kurzschrift", "Vollschrift", "Computerbraille".
QString BrailleTableName(BrailleTable table);
// The next table in the order Ctrl+Shift+B goes through them, after the last the first.
BrailleTable NextBrailleTable(BrailleTable table);

// The stored table; Kurzschrift where none or an unknown one is stored.
BrailleTable LoadBrailleTable();
// False when the settings file could not be written.
bool StoreBrailleTable(BrailleTable table);
