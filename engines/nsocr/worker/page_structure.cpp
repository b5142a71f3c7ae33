#include "page_structure.h"

#include "contents_lines.h"
#include "headings.h"
#include "letter_head.h"
#include "nsocr.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace nsocr::worker {
namespace {

// The last word of a line.
std::string lastWord(const std::string& text)
{
    const std::size_t space = text.find_last_of(' ');
    return space == std::string::npos ? text : text.substr(space + 1);
}

// A contents line whose page number the layout gave as a line of its own, at its right and at
// its height, gets it back: the title is read with its page.
void joinPageNumbers(PageLayout& layout, std::vector<bool>& contents)
{
    auto& lines = layout.lines;
    std::vector<bool> taken(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!contents[i] || PageNumber(lastWord(lines[i].text)) || lines[i].box.bottom <= lines[i].box.top)
            continue;
        const Box& title = lines[i].box;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const Box& number = lines[j].box;
            const double overlap = std::min(title.bottom, number.bottom) - std::max(title.top, number.top);
            if (j == i || taken[j] || !PageNumber(lines[j].text) || number.left < title.right - 1 ||
                overlap < 0.5 * std::min(title.bottom - title.top, number.bottom - number.top))
                continue;
            lines[i].text += ' ' + lines[j].text;
            lines[i].box.right = number.right;
            taken[j] = true;
            break;
        }
    }
    for (std::size_t j = lines.size(); j-- > 0;)
        if (taken[j]) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
            contents.erase(contents.begin() + static_cast<std::ptrdiff_t>(j));
        }
}

}  // namespace

bool IsContentsList(const Table& table)
{
    if (table.header || table.cells.empty() || table.cells.front().size() < 2)
        return false;
    std::vector<std::string> titles, numbers;
    for (const std::vector<std::string>& row : table.cells) {
        std::string title;
        for (std::size_t c = 0; c + 1 < row.size(); ++c)
            title += row[c];
        titles.push_back(std::move(title));
        numbers.push_back(row.back());
    }
    return ContentsColumns(titles, numbers);
}

namespace {

// A table's lines stand together, where its first line stands, as a block of their own (a
// block number no line has), among the other lines: the page's text size and its headings are
// judged as on the page without tables, and the table's block is then put in for them. Lines
// that lost their dot leaders belong to a table of contents, and so do titles beside rising page
// numbers under no header: read as lines, not as a table of titles and page numbers.
std::vector<proto::TextBlock> tablesAndText(const PageLayout& layout, const std::vector<Ruling>& rulings,
                                            const std::vector<bool>& contents)
{
    std::vector<Table> tables = FindTables(layout, rulings);
    std::erase_if(tables, [&](const Table& t) {
        return std::any_of(t.lines.begin(), t.lines.end(), [&](std::size_t i) { return i < contents.size() && contents[i]; }) ||
               IsContentsList(t);
    });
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
    std::vector<bool> contents;
    for (LayoutLine& line : layout.lines) {
        std::string text = WithoutDotLeaders(line.text);
        contents.push_back(text != line.text);
        line.text = std::move(text);
    }
    joinPageNumbers(layout, contents);
    const std::optional<LetterHead> head = FindLetterHead(layout);
    if (!head)
        return tablesAndText(layout, rulings, contents);
    PageLayout rest = layout;
    rest.lines.clear();
    std::vector<bool> restContents;
    for (std::size_t i = 0; i < layout.lines.size(); ++i)
        if (std::find(head->lines.begin(), head->lines.end(), i) == head->lines.end()) {
            rest.lines.push_back(layout.lines[i]);
            restContents.push_back(contents[i]);
        }
    std::vector<proto::TextBlock> blocks = tablesAndText(rest, rulings, restContents);
    blocks.insert(blocks.begin(), {LetterHeadText(*head), 0, NSOCR_BLOCK_LETTER});
    return blocks;
}

}  // namespace nsocr::worker
