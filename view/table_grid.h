// A table as the reading view shows it: its rows as lines of cells in aligned columns, the header
// row ruled off, the sentences before and after it (the table's size, its end) as lines of their
// own. The reader's places in the table's sentences map to the row or cell they read.
#pragma once

#include "Document.h"
#include "shown_block.h"

ShownBlock TableGrid(const DocumentBlock& table);
