// A page's structure from a hostile layout: words and rulings anywhere (NaN, infinite, huge,
// overlapping boxes), as a damaged PDF's text layer may give them. Finding its tables must
// never crash; each table takes lines of the page once, its rows are as wide as each other and
// no cell holds a TAB, CR or LF; its text has a row per row (and an empty header row where it
// has none); the page's blocks hold each table once and every other line once, in order.
//
// Input: byte 0 chooses the page's scale; then records of 6 bytes: a kind (new line, word,
// ruling; bold, block), a word from a small list, and four coordinates (some bytes stand for
// NaN, infinity and far off).
#include "fuzz_check.h"
#include "nsocr.h"
#include "worker/page_structure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

using namespace nsocr::worker;

namespace {

const char* const kWords[] = {"Summe", "114,00", "€", "Name:", "Die", "Gebühren", "1.", "•", "|", "3",
                              "19:00", "a\tb", "x\r\ny", "", "Straße", "2026-042"};

double coordinate(std::uint8_t b)
{
    switch (b) {
    case 255: return std::numeric_limits<double>::quiet_NaN();
    case 254: return std::numeric_limits<double>::infinity();
    case 253: return -1e300;
    case 252: return 1e300;
    default: return b * 3.0;
    }
}

PageLayout layoutOf(const std::uint8_t* data, std::size_t size, std::vector<Ruling>& rulings)
{
    PageLayout page{765, 765, (data[0] & 3) == 0 ? 0 : 72 / 25.4, {}};
    for (std::size_t at = 1; at + 6 <= size; at += 6) {
        const std::uint8_t kind = data[at];
        const Box box{coordinate(data[at + 2]), coordinate(data[at + 3]),
                      coordinate(data[at + 2]) + coordinate(data[at + 4]) / 4,
                      coordinate(data[at + 3]) + coordinate(data[at + 5]) / 4};
        switch (kind & 3) {
        case 0:
            page.lines.push_back({"", 10.0 + (kind >> 4), (kind & 4) != 0, kind >> 5, box, {}});
            break;
        case 1:
        case 2:
            if (page.lines.empty())
                break;
            page.lines.back().words.push_back({kWords[data[at + 1] % std::size(kWords)], box, 90});
            page.lines.back().text += std::string(page.lines.back().text.empty() ? "" : " ") + "w" +
                                      std::to_string(page.lines.size());
            break;
        default:
            rulings.push_back({box});
        }
    }
    for (std::size_t i = 0; i < page.lines.size(); ++i)
        if (page.lines[i].text.empty())
            page.lines[i].text = "line" + std::to_string(i);
    return page;
}

void checkTables(const PageLayout& page, const std::vector<Table>& tables)
{
    std::set<std::size_t> taken;
    std::size_t lastFirst = 0;
    for (const Table& t : tables) {
        FUZZ_CHECK(!t.lines.empty() && !t.cells.empty());
        FUZZ_CHECK(t.lines.front() >= lastFirst);
        lastFirst = t.lines.front();
        for (std::size_t k = 0; k < t.lines.size(); ++k) {
            FUZZ_CHECK(t.lines[k] < page.lines.size());
            FUZZ_CHECK(k == 0 || t.lines[k - 1] < t.lines[k]);
            FUZZ_CHECK(taken.insert(t.lines[k]).second);
        }
        const std::size_t width = t.cells[0].size();
        FUZZ_CHECK(width >= 2);
        for (const auto& row : t.cells) {
            FUZZ_CHECK(row.size() == width);
            for (const std::string& cell : row)
                FUZZ_CHECK(cell.find_first_of("\t\r\n") == std::string::npos);
        }
        const std::string text = TableText(t);
        std::size_t rows = 1, tabs = 0;
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
            ++rows;
        for (char c : text)
            tabs += c == '\t';
        const std::size_t expected = t.cells.size() + (t.header ? 0 : 1);
        FUZZ_CHECK(rows == expected);
        FUZZ_CHECK(tabs == expected * (width - 1));
    }
}

// The blocks hold each table once and every other line once, in the page's order.
void checkBlocks(const PageLayout& page, const std::vector<Table>& tables,
                 const std::vector<nsocr::proto::TextBlock>& blocks)
{
    std::set<std::size_t> inTables;
    for (const Table& t : tables)
        inTables.insert(t.lines.begin(), t.lines.end());
    std::string expected, got;
    for (std::size_t i = 0; i < page.lines.size(); ++i)
        if (!inTables.count(i))
            expected += page.lines[i].text + "\n";
    std::size_t tableBlocks = 0;
    for (const auto& b : blocks) {
        if (b.kind == NSOCR_BLOCK_TABLE) {
            FUZZ_CHECK(b.heading == 0);
            ++tableBlocks;
            continue;
        }
        std::string text = b.text;
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
            text.replace(at, 2, "\n");
        got += text + "\n";
    }
    FUZZ_CHECK(tableBlocks == tables.size());
    FUZZ_CHECK(got == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::vector<Ruling> rulings;
    const PageLayout page = layoutOf(data, size, rulings);
    const std::vector<Table> tables = FindTables(page, rulings);
    checkTables(page, tables);
    std::vector<Table> kept = tables;
    std::erase_if(kept, [](const Table& t) { return IsContentsList(t); });
    checkBlocks(page, kept, PageBlocks(page, rulings));
    return 0;
}
