#include "page_structure.h"

#include "headings.h"
#include "nsocr.h"

#include <climits>
#include <cstddef>

namespace nsocr::worker {

// A table's lines stand together, where its first line stands, as a block of their own (a
// block number no line has), among the other lines: the page's text size and its headings are
// judged as on the page without tables, and the table's block is then put in for them.
std::vector<proto::TextBlock> PageBlocks(const PageLayout& layout, const std::vector<Ruling>& rulings)
{
    const std::vector<Table> tables = FindTables(layout, rulings);
    if (tables.empty())
        return BlocksWithHeadings(layout.lines);
    const auto& lines = layout.lines;
    constexpr int kNone = -1;
    std::vector<int> owner(lines.size(), kNone);
    for (std::size_t t = 0; t < tables.size(); ++t)
        for (std::size_t i : tables[t].lines)
            owner[i] = static_cast<int>(t);
    std::vector<LayoutLine> ordered;
    std::vector<int> ownerOf;  // per line of `ordered`
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int t = owner[i];
        if (t == kNone) {
            ordered.push_back(lines[i]);
            ownerOf.push_back(kNone);
            continue;
        }
        const Table& table = tables[static_cast<std::size_t>(t)];
        if (table.lines.front() != i)
            continue;
        for (std::size_t k : table.lines) {
            ordered.push_back(lines[k]);
            ordered.back().block = INT_MIN + t;
            ownerOf.push_back(t);
        }
    }
    std::vector<std::size_t> firstLines;
    std::vector<proto::TextBlock> text = BlocksWithHeadings(ordered, firstLines);
    std::vector<proto::TextBlock> blocks;
    int placed = kNone;
    for (std::size_t b = 0; b < text.size(); ++b) {
        const int t = ownerOf[firstLines[b]];
        if (t == kNone)
            blocks.push_back(std::move(text[b]));
        else if (t != placed)  // a table's lines may come as two groups (larger lines first)
            blocks.push_back({TableText(tables[static_cast<std::size_t>(t)]), 0, NSOCR_BLOCK_TABLE});
        placed = t;
    }
    return blocks;
}

}  // namespace nsocr::worker
