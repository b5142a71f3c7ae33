#include "page_structure.h"

#include "headings.h"
#include "letter_head.h"
#include "nsocr.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <cstddef>

namespace nsocr::worker {
namespace {

// A page number at a contents line's end: digits, or a Roman numeral.
bool pageNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 8 &&
           (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::strchr("ivxlcIVXLC", c) && c; }));
}

}  // namespace

std::string WithoutDotLeaders(const std::string& line)
{
    const std::size_t first = line.find('.');
    for (std::size_t start = first; start != std::string::npos; start = line.find('.', start + 1)) {
        std::size_t end = start, dots = 0;
        bool spaced = false;
        while (end < line.size() && (line[end] == '.' || line[end] == ' ')) {
            dots += line[end] == '.';
            spaced = spaced || (line[end] == ' ' && dots > 0 && end + 1 < line.size() && line[end + 1] == '.');
            ++end;
        }
        if ((dots >= 4 || (dots >= 3 && spaced)) && pageNumber(line.substr(end))) {
            std::size_t keep = start;
            while (keep > 0 && line[keep - 1] == ' ')
                --keep;
            return line.substr(0, keep) + ' ' + line.substr(end);
        }
        start = end - 1;
    }
    return line;
}

namespace {

// A table's lines stand together, where its first line stands, as a block of their own (a
// block number no line has), among the other lines: the page's text size and its headings are
// judged as on the page without tables, and the table's block is then put in for them.
std::vector<proto::TextBlock> tablesAndText(const PageLayout& layout, const std::vector<Ruling>& rulings)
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

}  // namespace

// A letter's head, where the page begins a letter, is read first as one block: its lines leave
// the text, which goes on with the salutation.
std::vector<proto::TextBlock> PageBlocks(const PageLayout& page, const std::vector<Ruling>& rulings)
{
    PageLayout layout = page;
    for (LayoutLine& line : layout.lines)
        line.text = WithoutDotLeaders(line.text);
    const std::optional<LetterHead> head = FindLetterHead(layout);
    if (!head)
        return tablesAndText(layout, rulings);
    PageLayout rest = layout;
    rest.lines.clear();
    for (std::size_t i = 0; i < layout.lines.size(); ++i)
        if (std::find(head->lines.begin(), head->lines.end(), i) == head->lines.end())
            rest.lines.push_back(layout.lines[i]);
    std::vector<proto::TextBlock> blocks = tablesAndText(rest, rulings);
    blocks.insert(blocks.begin(), {LetterHeadText(*head), 0, NSOCR_BLOCK_LETTER});
    return blocks;
}

}  // namespace nsocr::worker
