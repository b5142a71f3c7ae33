// Tables on a page: from ruled lines that cross into a grid, or from words standing in columns
// (cells parted by gaps far wider than a space, lined up at their left or right edges over
// three rows or more). Prose, lists and a letter's address lines never make a table. Plain C++:
// the recogniser and the PDF reader both give their page's layout here.
#pragma once

#include "page_layout.h"

#include <cstddef>
#include <string>
#include <vector>

namespace nsocr::worker {

// A ruled line of the page, as the box of its ink, in the page's units (see PageLayout).
struct Ruling {
    Box box{};
    bool horizontal() const { return box.right - box.left >= box.bottom - box.top; }
};

struct Table {
    std::vector<std::size_t> lines;               // the page's lines it takes, ascending
    std::vector<std::vector<std::string>> cells;  // rows top to bottom, each as wide as the table
    bool header = false;                          // its first row heads the columns
    bool operator==(const Table&) const = default;
};

// The page's tables, in the order of their first lines; a line belongs to one table at most.
std::vector<Table> FindTables(const PageLayout& layout, const std::vector<Ruling>& rulings);

// The table as a block's text (proto::TextBlock): rows joined by CR LF, cells by TAB, the first
// row the header row: a table without one gets an empty first row, so that no data row is
// read as column heads.
std::string TableText(const Table& table);

}  // namespace nsocr::worker
