// A page's structure from its layout: its tables, and its text in blocks with their headings,
// in reading order. Plain C++: the recogniser and the PDF reader both give their page here.
#pragma once

#include "common/protocol.h"
#include "page_layout.h"
#include "tables.h"

#include <vector>

namespace nsocr::worker {

// The page's blocks in reading order: a letter's head first as one letter block where the page
// begins a letter, each table as one table block where its first line stands, the other lines
// as text blocks with their heading levels (BlocksWithHeadings).
// `rulings`: the page's ruled lines, in the layout's units (none where they are not known).
// A table of contents' lines are read as their titles and pages (contents_lines.h).
std::vector<proto::TextBlock> PageBlocks(const PageLayout& layout, const std::vector<Ruling>& rulings);

// Whether a table found is a table of contents set without leaders (titles beside rising page
// numbers under no header): its lines are read as lines.
bool IsContentsList(const Table& table);

}  // namespace nsocr::worker
