#include "tables.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <deque>
#include <numeric>
#include <optional>
#include <string_view>

namespace nsocr::worker {
namespace {

// Distances in line heights (a row's lines are about as high as its text is large).
// Words this far apart stand in different cells: far wider than a space, also in justified text.
constexpr double kColumnGap = 1.0;
// Where the rows around show the columns, a gap this wide (wider than any space) at a column's
// edge parts two cells.
constexpr double kCellGap = 0.4;
// A table's rows stand at most this far apart.
constexpr double kRowGap = 2.0;
// A column's cells line up at their left or right edges or their middles within this much.
constexpr double kAlign = 0.6;
// Rows of two cells or more a table has at least.
constexpr std::size_t kMinRows = 3;
// Words per cell on average from which a column reads as prose; from kRunningWords on, a
// column reads as prose when most of its lines fill it (reach kFullLine of its width).
constexpr double kProseWords = 4;
constexpr double kRunningWords = 2.5;
constexpr double kFullLine = 0.7;
// Gaps alike within this much: words spread by justification.
constexpr double kEvenGaps = 0.15;
// A ruled table's cell of more lines than this is a frame around text, not a table's cell.
constexpr std::size_t kMaxCellLines = 8;
// Bounds for hostile files: a page holds some hundred lines and a table on it some dozen rows.
constexpr std::size_t kMaxLines = 1000;
constexpr std::size_t kMaxRows = 200;
constexpr std::size_t kMaxRulings = 1000;

bool usable(const Box& b)
{
    return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom) &&
           b.right > b.left && b.bottom > b.top;
}

double centreX(const Box& b) { return (b.left + b.right) / 2; }
double centreY(const Box& b) { return (b.top + b.bottom) / 2; }

// A word of the page and the line it stands in.
struct Word {
    const PageWord* word;
    std::size_t line;
};

// A row's words that stand together: one cell's text.
struct Segment {
    double left = 0, right = 0;
    std::vector<Word> words;  // left to right
};

// Lines standing side by side at the same height: one row of a table, when it is one.
struct Row {
    double top = 0, bottom = 0, height = 0;
    std::vector<std::size_t> lines;
    std::vector<Word> words;  // left to right
    bool bold = true;
};

// What FindTables works from: where each line stands, and which lines a table took already.
struct Page {
    const PageLayout& layout;
    std::vector<Box> bands;  // each line's box (from its words where it has none)
    std::vector<bool> taken;
};

Box bandOf(const LayoutLine& line)
{
    if (usable(line.box))
        return line.box;
    Box band{0, 0, 0, 0};
    bool any = false;
    for (const PageWord& w : line.words) {
        if (!usable(w.box))
            continue;
        band = any ? Box{std::min(band.left, w.box.left), std::min(band.top, w.box.top),
                         std::max(band.right, w.box.right), std::max(band.bottom, w.box.bottom)}
                   : w.box;
        any = true;
    }
    return band;
}

double overlap(double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0); }

// ---- text of cells ----

void appendWord(std::string& text, const std::string& word)
{
    if (!text.empty())
        text += ' ';
    for (char c : word)
        text += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
}

// The words of a cell in reading order: line by line, each left to right.
std::string cellText(std::vector<Word> words, const Page& page)
{
    std::stable_sort(words.begin(), words.end(), [&](const Word& a, const Word& b) {
        const double ta = page.bands[a.line].top, tb = page.bands[b.line].top;
        if (a.line != b.line && ta != tb)
            return ta < tb;
        return a.word->box.left < b.word->box.left;
    });
    std::string text;
    for (const Word& w : words)
        appendWord(text, w.word->text);
    return text;
}

// The UTF-8 text with each of `drop` taken out.
std::string without(std::string text, std::initializer_list<std::string_view> drop)
{
    for (std::string_view d : drop)
        for (std::size_t at; (at = text.find(d)) != std::string::npos;)
            text.erase(at, d.size());
    return text;
}

// An amount, a count, a date or a number: digits with the signs, separators and currencies
// numbers are written with.
bool numeric(const std::string& cell)
{
    const std::string rest = without(cell, {"\xE2\x82\xAC", "EUR", "\xE2\x80\x93", "\xE2\x88\x92", "\xC2\xA0"});
    bool digit = false;
    for (unsigned char c : rest) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (std::string_view(" +-.,:/%()'$*").find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    }
    return digit;
}

// ---- rows and their segments ----

// The page's lines that may stand in a table, grouped into rows: a line joins a row it
// overlaps in height by half its own and beside whose lines it stands.
std::vector<Row> rowsOf(const Page& page)
{
    const auto& lines = page.layout.lines;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!page.taken[i] && !lines[i].words.empty() && usable(page.bands[i]))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return centreY(page.bands[a]) < centreY(page.bands[b]); });
    std::vector<Row> rows;
    for (std::size_t i : order) {
        const Box& b = page.bands[i];
        const double h = b.bottom - b.top;
        Row* best = nullptr;
        double bestOverlap = 0;
        for (auto r = rows.rbegin(); r != rows.rend() && r->bottom > b.top - 4 * h; ++r) {
            const double o = overlap(b.top, b.bottom, r->top, r->bottom);
            if (o < 0.5 * std::min(h, r->height) || o <= bestOverlap)
                continue;
            const bool beside = std::none_of(r->lines.begin(), r->lines.end(), [&](std::size_t k) {
                return overlap(b.left, b.right, page.bands[k].left, page.bands[k].right) > 0;
            });
            if (beside) {
                best = &*r;
                bestOverlap = o;
            }
        }
        if (!best) {
            rows.push_back({b.top, b.bottom, h, {}, {}, true});
            best = &rows.back();
        }
        best->top = std::min(best->top, b.top);
        best->bottom = std::max(best->bottom, b.bottom);
        best->height = std::max(best->height, h);
        best->lines.push_back(i);
        best->bold = best->bold && lines[i].bold;
        for (const PageWord& w : lines[i].words)
            if (usable(w.box) && !w.text.empty())
                best->words.push_back({&w, i});
    }
    for (Row& r : rows)
        std::stable_sort(r.words.begin(), r.words.end(),
                         [](const Word& a, const Word& b) { return a.word->box.left < b.word->box.left; });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.top + a.bottom < b.top + b.bottom; });
    return rows;
}

Segment segmentOf(std::vector<Word>::const_iterator first, std::vector<Word>::const_iterator last)
{
    Segment s{first->word->box.left, first->word->box.right, {first, last}};
    for (auto w = first; w != last; ++w)
        s.right = std::max(s.right, w->word->box.right);
    return s;
}

// The row's words parted where they stand at least `gap` apart.
std::vector<Segment> segmentsOf(const std::vector<Word>& words, double gap)
{
    std::vector<Segment> out;
    auto first = words.begin();
    double right = first == words.end() ? 0 : first->word->box.right;
    for (auto w = words.begin(); w != words.end(); ++w) {
        if (w != first && w->word->box.left - right >= gap) {
            out.push_back(segmentOf(first, w));
            first = w;
        }
        right = std::max(right, w->word->box.right);
    }
    if (first != words.end())
        out.push_back(segmentOf(first, words.end()));
    return out;
}

// ---- columns ----

struct Column {
    double left = 0, right = 0;
    std::vector<std::size_t> rows;  // rows with a cell in it, in the order they came
};

// The columns a run of rows makes: where their cells stand, each row with one cell in a
// column at most. A cell reaching over two columns joins them when no row has a cell in both.
class Columns {
public:
    // Fits the row's segments in, first parting a segment that reaches over columns where it
    // has a gap of kCellGap at their edge. False (nothing changed) when they do not fit, or
    // make fewer than `least` cells.
    bool add(std::size_t row, std::vector<Segment>& segments, double height, std::size_t least = 0)
    {
        std::vector<Segment> parts;
        for (const Segment& s : segments)
            split(s, height, parts);
        std::sort(parts.begin(), parts.end(), [](const Segment& a, const Segment& b) { return a.left < b.left; });
        if (parts.size() < least)
            return false;
        // Each part with the columns it reaches, [from, to); neighbouring parts may not share one.
        std::vector<std::pair<std::size_t, std::size_t>> reach;
        for (const Segment& p : parts) {
            auto [from, to] = reached(p.left, p.right);
            if (!reach.empty() && from < reach.back().second)
                return false;
            if (to - from >= 2 && !disjoint(from, to))
                return false;
            reach.emplace_back(from, to);
        }
        // Parts joining columns make them one; a part reaching none is a new column. Right to
        // left, so that the indices of those not yet done stay.
        // The columns stay apart: what a part reaches lies between the columns it does not.
        for (std::size_t k = parts.size(); k-- > 0;)
            place(row, parts[k], reach[k].first, reach[k].second);
        segments = std::move(parts);
        return true;
    }

    const std::vector<Column>& columns() const { return columns_; }

private:
    // The columns [from, to) that a stretch from `left` to `right` overlaps.
    std::pair<std::size_t, std::size_t> reached(double left, double right) const
    {
        std::size_t from = 0;
        while (from < columns_.size() && columns_[from].right <= left)
            ++from;
        std::size_t to = from;
        while (to < columns_.size() && columns_[to].left < right)
            ++to;
        return {from, to};
    }

    // No row has cells in two of the columns [from, to).
    bool disjoint(std::size_t from, std::size_t to) const
    {
        std::vector<std::size_t> rows;
        for (std::size_t c = from; c < to; ++c)
            rows.insert(rows.end(), columns_[c].rows.begin(), columns_[c].rows.end());
        std::sort(rows.begin(), rows.end());
        return std::adjacent_find(rows.begin(), rows.end()) == rows.end();
    }

    void place(std::size_t row, const Segment& p, std::size_t from, std::size_t to)
    {
        const auto at = columns_.begin() + static_cast<std::ptrdiff_t>(from);
        if (from == to) {
            columns_.insert(at, {p.left, p.right, {row}});
            return;
        }
        Column& c = *at;
        for (std::size_t k = from + 1; k < to; ++k) {
            c.right = std::max(c.right, columns_[k].right);
            c.rows.insert(c.rows.end(), columns_[k].rows.begin(), columns_[k].rows.end());
        }
        columns_.erase(at + 1, columns_.begin() + static_cast<std::ptrdiff_t>(to));
        c.left = std::min(c.left, p.left);
        c.right = std::max(c.right, p.right);
        c.rows.push_back(row);
    }

    void split(const Segment& s, double height, std::vector<Segment>& out) const
    {
        const auto [from, to] = reached(s.left, s.right);
        if (to - from < 2) {
            out.push_back(s);
            return;
        }
        auto first = s.words.begin();
        for (auto w = std::next(first); w < s.words.end(); ++w) {
            const double left = std::prev(w)->word->box.right, right = w->word->box.left;
            if (right - left >= kCellGap * height && partsColumns(left, right)) {
                out.push_back(segmentOf(first, w));
                first = w;
            }
        }
        out.push_back(segmentOf(first, s.words.end()));
    }

    // A gap from `left` to `right` between two neighbouring columns: the word before it does
    // not reach into the right one, the word after it not back into the left one.
    bool partsColumns(double left, double right) const
    {
        for (std::size_t i = 0; i + 1 < columns_.size(); ++i)
            if (left <= columns_[i + 1].left && right >= columns_[i].right)
                return true;
        return false;
    }

    std::vector<Column> columns_;
};

// ---- a table found ----

// The largest number of the values that lie within `tol` of each other.
std::size_t largestCluster(std::vector<double> values, double tol)
{
    std::sort(values.begin(), values.end());
    std::size_t best = 0;
    for (std::size_t i = 0, j = 0; j < values.size(); ++j) {
        while (values[j] - values[i] > tol)
            ++i;
        best = std::max(best, j - i + 1);
    }
    return best;
}

bool endsWithColon(const std::string& s) { return !s.empty() && s.back() == ':'; }

// The first row heads the columns: it is bold over rows that are not, or it is text (no
// labels ending in a colon, as a list of names and values has) over a column of numbers.
bool hasHeader(const std::vector<std::vector<std::string>>& cells, const std::vector<bool>& bold)
{
    if (cells.size() < 2)
        return false;
    if (bold[0] && !std::all_of(bold.begin() + 1, bold.end(), [](bool b) { return b; }))
        return true;
    const auto& first = cells[0];
    for (const std::string& c : first)
        if (numeric(c) || endsWithColon(c))
            return false;
    for (std::size_t col = 0; col < first.size(); ++col) {
        if (first[col].empty())
            continue;
        std::size_t filled = 0, numbers = 0;
        for (std::size_t r = 1; r < cells.size(); ++r) {
            filled += !cells[r][col].empty();
            numbers += numeric(cells[r][col]);
        }
        if (numbers >= 2 && 3 * numbers >= 2 * filled)
            return true;
    }
    return false;
}

// Takes out rows and columns without text (thin rows between double rulings, a column of
// spare space).
void dropEmpty(std::vector<std::vector<std::string>>& cells, std::vector<bool>& bold)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> rowBold;
    for (std::size_t r = 0; r < cells.size(); ++r)
        if (std::any_of(cells[r].begin(), cells[r].end(), [](const std::string& c) { return !c.empty(); })) {
            rows.push_back(std::move(cells[r]));
            rowBold.push_back(bold[r]);
        }
    const std::size_t width = rows.empty() ? 0 : rows[0].size();
    for (std::size_t c = width; c-- > 0;)
        if (std::all_of(rows.begin(), rows.end(), [&](const auto& row) { return row[c].empty(); }))
            for (auto& row : rows)
                row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
    cells = std::move(rows);
    bold = std::move(rowBold);
}

Table finishTable(std::vector<std::vector<std::string>> cells, std::vector<bool> bold, std::vector<std::size_t> lines)
{
    dropEmpty(cells, bold);
    std::sort(lines.begin(), lines.end());
    Table t{std::move(lines), std::move(cells), false};
    t.header = hasHeader(t.cells, bold);
    return t;
}

// ---- unruled tables ----

// Per row of a table, per column: the segment standing there, or none.
using SegmentGrid = std::vector<std::vector<const Segment*>>;

// A column's cells below the first row line up at their left or right edges or their middles,
// all but a few.
bool linedUp(const SegmentGrid& grid, std::size_t col, double height)
{
    std::vector<double> lefts, rights, middles;
    for (std::size_t r = 1; r < grid.size(); ++r)
        if (const Segment* s = grid[r][col]) {
            lefts.push_back(s->left);
            rights.push_back(s->right);
            middles.push_back((s->left + s->right) / 2);
        }
    const std::size_t n = lefts.size();
    if (n < 2)
        return true;
    const double tol = kAlign * height;
    const std::size_t aligned =
        std::max({largestCluster(lefts, tol), largestCluster(rights, tol), largestCluster(middles, tol)});
    return aligned >= 2 && 5 * aligned >= 3 * n;
}

// A column of running text: lines of many words, or of a few where most fill the column's
// width (set ragged or justified), as a table's cells of some words seldom do.
bool proseColumn(const SegmentGrid& grid, std::size_t col)
{
    std::vector<const Segment*> cells;
    double left = 0, right = 0;
    for (const auto& row : grid)
        if (const Segment* s = row[col]) {
            left = cells.empty() ? s->left : std::min(left, s->left);
            right = cells.empty() ? s->right : std::max(right, s->right);
            cells.push_back(s);
        }
    if (cells.size() < 2)
        return false;
    std::size_t words = 0, full = 0;
    for (const Segment* s : cells) {
        words += s->words.size();
        full += s->right - s->left >= kFullLine * (right - left);
    }
    const double perCell = double(words) / double(cells.size());
    return perCell > kProseWords || (perCell >= kRunningWords && 5 * full >= 3 * cells.size());
}

// A row set as justified text is: three words or more (not all numbers, which a table's
// columns of equal width set alike too) at gaps alike.
bool evenlySpread(const std::vector<const Segment*>& row, double height)
{
    std::vector<const Segment*> cells;
    bool numbers = true;
    for (const Segment* s : row)
        if (s) {
            cells.push_back(s);
            for (const Word& w : s->words)
                numbers = numbers && numeric(w.word->text);
        }
    if (cells.size() < 3 || numbers)
        return false;
    double narrowest = cells[1]->left - cells[0]->right, widest = narrowest;
    for (std::size_t k = 2; k < cells.size(); ++k) {
        narrowest = std::min(narrowest, cells[k]->left - cells[k - 1]->right);
        widest = std::max(widest, cells[k]->left - cells[k - 1]->right);
    }
    return widest - narrowest <= kEvenGaps * height;
}

// Lines of justified text stretched so far that their words stand apart as cells do: most
// rows of three cells or more spread evenly.
bool justified(const SegmentGrid& grid, double height)
{
    std::size_t wide = 0, even = 0;
    for (const auto& row : grid) {
        wide += std::count_if(row.begin(), row.end(), [](const Segment* s) { return s != nullptr; }) >= 3;
        even += evenlySpread(row, height);
    }
    return even >= 2 && 3 * even >= 2 * wide;
}

// Whether words standing in these rows and columns are a table: three rows of two cells or
// more, each column's cells lined up, not columns of prose side by side nor justified text.
// (A list's bullets or numbers beside its items are two columns without a header, names or
// numbers: no table either, see standsAlone.)
bool looksLikeTable(const SegmentGrid& grid, double height)
{
    if (grid.empty() || grid[0].size() < 2)
        return false;
    std::size_t full = 0;
    for (const auto& row : grid)
        full += std::count_if(row.begin(), row.end(), [](const Segment* s) { return s != nullptr; }) >= 2;
    if (full < kMinRows)
        return false;
    std::size_t prose = 0;
    for (std::size_t c = 0; c < grid[0].size(); ++c) {
        if (!linedUp(grid, c, height))
            return false;
        prose += proseColumn(grid, c);
    }
    return prose < 2 && !justified(grid, height);
}

// Most (two thirds, two at least) of the column's filled cells answer `test`.
template <class Test>
bool mostly(const Table& t, std::size_t col, Test test)
{
    std::size_t filled = 0, yes = 0;
    for (const auto& row : t.cells)
        if (!row[col].empty()) {
            ++filled;
            yes += test(row[col]);
        }
    return yes >= 2 && 3 * yes >= 2 * filled;
}

// Columns that hold what a table holds, not two blocks side by side (a letter's address beside
// its references: "Ihr Zeichen: ab-12"): names ending in a colon stand in the first column
// only, and two columns need a header, names or numbers to be a table.
bool standsAlone(const Table& t)
{
    const std::size_t width = t.cells.empty() ? 0 : t.cells[0].size();
    for (std::size_t c = 1; c < width; ++c)
        if (mostly(t, c, endsWithColon))
            return false;
    return width > 2 || t.header || mostly(t, 0, endsWithColon) || (width == 2 && mostly(t, 1, numeric));
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

class UnruledFinder {
public:
    explicit UnruledFinder(const Page& page) : page_(page), rows_(rowsOf(page))
    {
        for (const Row& r : rows_)
            segments_.push_back(segmentsOf(r.words, kColumnGap * r.height));
        used_.assign(rows_.size(), false);
    }

    std::vector<Table> find()
    {
        std::vector<Table> tables;
        for (std::size_t start = 0; start < rows_.size(); ++start) {
            if (used_[start] || segments_[start].size() < 2)
                continue;
            std::size_t first = start, end = start;
            if (auto table = tryFrom(start, first, end)) {
                tables.push_back(std::move(*table));
                std::fill(used_.begin() + static_cast<std::ptrdiff_t>(first),
                          used_.begin() + static_cast<std::ptrdiff_t>(end), true);
                start = end - 1;
            }
        }
        return tables;
    }

private:
    bool near(std::size_t above, std::size_t below) const
    {
        const Row& a = rows_[above];
        const Row& b = rows_[below];
        return b.top - a.bottom <= kRowGap * std::max(a.height, b.height);
    }

    // The table whose rows begin at or above `start`: rows [first, end).
    std::optional<Table> tryFrom(std::size_t start, std::size_t& first, std::size_t& end)
    {
        Columns columns;
        std::deque<std::vector<Segment>> parts{segments_[start]};  // of rows [first, end)
        columns.add(start, parts.back(), rows_[start].height);
        for (end = start + 1; end < rows_.size() && end - start < kMaxRows && !used_[end] && near(end - 1, end);
             ++end) {
            parts.push_back(segments_[end]);
            if (!columns.add(end, parts.back(), rows_[end].height)) {
                parts.pop_back();
                break;
            }
        }
        while (parts.size() > 1 && parts.back().size() < 2) {
            parts.pop_back();
            --end;
        }
        for (first = start; first > 0 && !used_[first - 1] && near(first - 1, first); --first) {
            std::vector<Segment> above = segments_[first - 1];
            if (!columns.add(first - 1, above, rows_[first - 1].height, 2))
                break;
            parts.push_front(std::move(above));
        }
        return tableAt(columns, parts, first);
    }

    // The table of rows [first, first + parts.size()), each parted into `parts`, when it is one.
    std::optional<Table> tableAt(const Columns& columns, const std::deque<std::vector<Segment>>& parts,
                                 std::size_t first) const
    {
        const auto& cols = columns.columns();
        const std::size_t end = first + parts.size();
        SegmentGrid grid;
        std::vector<double> heights;
        for (std::size_t r = first; r < end; ++r) {
            grid.emplace_back(cols.size(), nullptr);
            heights.push_back(rows_[r].height);
            for (const Segment& s : parts[r - first]) {
                const auto col = std::find_if(cols.begin(), cols.end(),
                                              [&](const Column& c) { return s.left >= c.left && s.right <= c.right; });
                if (col != cols.end())
                    grid.back()[static_cast<std::size_t>(col - cols.begin())] = &s;
            }
        }
        if (!looksLikeTable(grid, median(heights)))
            return std::nullopt;
        std::vector<std::vector<std::string>> cells;
        std::vector<bool> bold;
        std::vector<std::size_t> lines;
        for (std::size_t r = first; r < end; ++r) {
            cells.emplace_back();
            for (const Segment* s : grid[r - first])
                cells.back().push_back(s ? cellText(s->words, page_) : std::string());
            bold.push_back(rows_[r].bold);
            lines.insert(lines.end(), rows_[r].lines.begin(), rows_[r].lines.end());
        }
        Table table = finishTable(std::move(cells), std::move(bold), std::move(lines));
        if (!standsAlone(table))
            return std::nullopt;
        return table;
    }

    const Page& page_;
    std::vector<Row> rows_;
    std::vector<std::vector<Segment>> segments_;
    std::vector<bool> used_;
};

// ---- ruled tables ----

// Rulings that cross within `tol` of each other, as the grid they rule: the x of its vertical
// lines and the y of its horizontal ones, left to right and top to bottom.
struct RuledGrid {
    std::vector<double> xs, ys;
};

std::size_t root(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

bool cross(const Box& h, const Box& v, double tol)
{
    const double x = centreX(v), y = centreY(h);
    return x >= h.left - tol && x <= h.right + tol && y >= v.top - tol && y <= v.bottom + tol;
}

// The values, those within `tol` of each other taken as one (their mean), ascending.
std::vector<double> merged(std::vector<double> values, double tol)
{
    std::sort(values.begin(), values.end());
    std::vector<double> out;
    for (std::size_t i = 0; i < values.size();) {
        std::size_t j = i;
        double sum = 0;
        while (j < values.size() && values[j] - values[i] <= tol)
            sum += values[j++];
        out.push_back(sum / double(j - i));
        i = j;
    }
    return out;
}

std::vector<RuledGrid> gridsOf(const std::vector<Ruling>& rulings, double tol)
{
    std::vector<std::size_t> parent(rulings.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < rulings.size(); ++i)
        for (std::size_t j = 0; j < rulings.size(); ++j)
            if (rulings[i].horizontal() && !rulings[j].horizontal() && cross(rulings[i].box, rulings[j].box, tol))
                parent[root(parent, i)] = root(parent, j);
    std::vector<RuledGrid> grids;
    for (std::size_t g = 0; g < rulings.size(); ++g) {
        if (root(parent, g) != g)
            continue;
        std::vector<double> xs, ys;
        for (std::size_t i = 0; i < rulings.size(); ++i)
            if (root(parent, i) == g)
                (rulings[i].horizontal() ? ys : xs).push_back(rulings[i].horizontal() ? centreY(rulings[i].box)
                                                                                      : centreX(rulings[i].box));
        xs = merged(std::move(xs), tol);
        ys = merged(std::move(ys), tol);
        if (xs.size() >= 2 && ys.size() >= 2)
            grids.push_back({std::move(xs), std::move(ys)});
    }
    return grids;
}

// Which of the spaces between the ruled positions `at` lies in: 0 before the second one.
std::size_t slotOf(const std::vector<double>& rules, double at)
{
    const auto it = std::upper_bound(rules.begin() + 1, rules.end() - 1, at);
    return static_cast<std::size_t>(it - rules.begin()) - 1;
}

// A word that is a piece of a ruling misread as text ("|", "_", "—").
bool rulingArtefact(const PageWord& w, const std::vector<Ruling>& rulings, double tol)
{
    const std::string rest = without(w.text, {"\xE2\x80\x94", "\xE2\x80\x93"});
    if (rest.find_first_not_of("|!Il1[]_-=") != std::string::npos)
        return false;
    return std::any_of(rulings.begin(), rulings.end(), [&](const Ruling& r) {
        return overlap(w.box.left, w.box.right, r.box.left - tol, r.box.right + tol) > 0 &&
               overlap(w.box.top, w.box.bottom, r.box.top - tol, r.box.bottom + tol) > 0;
    });
}

std::size_t linesIn(const std::vector<Word>& cell)
{
    std::vector<std::size_t> lines;
    for (const Word& w : cell)
        lines.push_back(w.line);
    std::sort(lines.begin(), lines.end());
    return static_cast<std::size_t>(std::unique(lines.begin(), lines.end()) - lines.begin());
}

// The table a grid rules: the lines standing in it (by most of their words), each word in the
// cell its middle lies in. Nothing when it rules fewer than two rows and columns with text, or
// frames a text (a cell of a paragraph's lines).
std::optional<Table> ruledTable(Page& page, const RuledGrid& grid, const std::vector<Ruling>& rulings, double tol)
{
    const auto& lines = page.layout.lines;
    const std::size_t rows = grid.ys.size() - 1, cols = grid.xs.size() - 1;
    auto inside = [&](const Box& b) {
        const double x = centreX(b), y = centreY(b);
        return x >= grid.xs.front() - tol && x <= grid.xs.back() + tol && y >= grid.ys.front() - tol &&
               y <= grid.ys.back() + tol;
    };
    std::vector<std::vector<std::vector<Word>>> cells(rows, std::vector<std::vector<Word>>(cols));
    std::vector<bool> bold(rows, true);
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (page.taken[i])
            continue;
        std::size_t in = 0, usableWords = 0;
        for (const PageWord& w : lines[i].words)
            if (usable(w.box)) {
                ++usableWords;
                in += inside(w.box);
            }
        if (usableWords == 0 || 2 * in <= usableWords)
            continue;
        taken.push_back(i);
        for (const PageWord& w : lines[i].words) {
            if (!usable(w.box) || w.text.empty() || rulingArtefact(w, rulings, tol))
                continue;
            const std::size_t r = slotOf(grid.ys, centreY(w.box)), c = slotOf(grid.xs, centreX(w.box));
            cells[r][c].push_back({&w, i});
            bold[r] = bold[r] && lines[i].bold;
        }
    }
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : cells) {
        texts.emplace_back();
        for (const auto& cell : row) {
            if (linesIn(cell) > kMaxCellLines)
                return std::nullopt;
            texts.back().push_back(cellText(cell, page));
        }
    }
    Table table = finishTable(std::move(texts), std::move(bold), taken);
    if (table.cells.size() < 2 || table.cells[0].size() < 2)
        return std::nullopt;
    for (std::size_t i : table.lines)
        page.taken[i] = true;
    return table;
}

}  // namespace

std::vector<Table> FindTables(const PageLayout& layout, const std::vector<Ruling>& rulings)
{
    if (layout.lines.size() > kMaxLines)
        return {};
    Page page{layout, {}, std::vector<bool>(layout.lines.size(), false)};
    for (const LayoutLine& line : layout.lines)
        page.bands.push_back(bandOf(line));
    std::vector<Table> tables;
    std::vector<Ruling> usableRulings;
    for (const Ruling& r : rulings)
        if (usable(r.box) && usableRulings.size() < kMaxRulings)
            usableRulings.push_back(r);
    // Rulings cross where they meet within a millimetre (a few units where that is unknown).
    const double tol = layout.perMm > 0 ? layout.perMm : 3;
    for (const RuledGrid& grid : gridsOf(usableRulings, tol))
        if (auto table = ruledTable(page, grid, usableRulings, tol))
            tables.push_back(std::move(*table));
    for (Table& t : UnruledFinder(page).find())
        tables.push_back(std::move(t));
    tables.erase(std::remove_if(tables.begin(), tables.end(), [](const Table& t) { return t.lines.empty(); }),
                 tables.end());
    std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.lines[0] < b.lines[0]; });
    return tables;
}

std::string TableText(const Table& table)
{
    const std::size_t width = table.cells.empty() ? 0 : table.cells[0].size();
    std::string text;
    if (!table.header)
        text = std::string(width > 0 ? width - 1 : 0, '\t');
    for (const auto& row : table.cells) {
        if (&row != &table.cells.front() || !table.header)
            text += "\r\n";
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += '\t';
            text += row[c];
        }
    }
    return text;
}

}  // namespace nsocr::worker
