#include "letter_head.h"

#include "letter_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>
#include <tuple>

namespace nsocr::worker {
namespace {

using namespace letter;

// Where DIN 5008 puts the address field (forms A and B together, with room for letters that
// follow it loosely and for a scanner's offset), in millimetres from the page's top left.
constexpr double kFieldLeftMin = 8, kFieldLeftMax = 55;
constexpr double kFieldTopMin = 18, kFieldTopMax = 120;
constexpr double kFieldWidthMax = 100;   // the field is 85 mm wide
constexpr double kFieldMedianWidthMax = 65;  // its lines are mostly short
constexpr std::size_t kFieldLinesMax = 9;
constexpr double kFieldAimTop = 50;      // between form A's and form B's first address line
constexpr double kAlignMm = 5;           // lines of one column start within this of each other
// A line's words further apart than this (and than 1.5 line heights) stand in two columns.
constexpr double kColumnGapMm = 6;
// Two pieces of one printed line the layout parted, at most this far apart.
constexpr double kJoinGapMm = 4;
// The return line stands at most this far above the address field's first line.
constexpr double kReturnGapMm = 16;
// Without a salutation the date and subject are looked for this far below the address field.
constexpr double kBelowFieldMm = 50;
// A page turned further than this (radians, 5 degrees) is not turned back.
constexpr double kMaxSkew = 0.0873;

struct Word {
    std::string text;
    double left, top, right, bottom;  // millimetres
};

// A run of words on one printed line of one column: a layout line, a part of one that spans
// two columns, or two layout lines that one printed line was parted into.
struct Piece {
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;  // millimetres
    double size = 0;
    bool bold = false;
    std::vector<std::size_t> lines;  // its layout lines
    std::vector<Word> words;
    double height() const { return bottom - top; }
    double width() const { return right - left; }
};

// ---- return lines ----------------------------------------------------------------------

// A return line: the sender's name and address on one line, parted by separators, or set
// smaller than the address below it. Parted by commas only, it needs a postcode too
// ("Müller, Meier, Schulze GbR" is a recipient).
bool isReturnLine(const Piece& p, double fieldSize)
{
    const std::vector<Token> t = tokens(p.text);
    const std::optional<std::size_t> code = postcodeAt(t);
    const std::size_t parts = returnParts(p.text, false).size();
    if (parts >= 2)
        return parts >= 3 || code;
    if (returnParts(p.text).size() >= 3)
        return code.has_value();
    const bool small = fieldSize > 0 && p.size > 0 && p.size <= fieldSize * 0.85;
    return code && *code > 0 && (small || t.size() >= 5);
}

// ---- pieces --------------------------------------------------------------------------------

bool hasBox(const Box& b) { return b.right > b.left && b.bottom > b.top; }

// Page units to upright millimetres: a page that lies turned by a degree or two (a photo, a
// skewed scan) is turned back around its centre, each box keeping its size.
struct Upright {
    double perMm = 1, cos = 1, sin = 0, cx = 0, cy = 0;

    Box operator()(const Box& b) const
    {
        const double x = (b.left + b.right) / 2 - cx, y = (b.top + b.bottom) / 2 - cy;
        const double ux = cx + x * cos + y * sin, uy = cy - x * sin + y * cos;
        const double hw = (b.right - b.left) / 2, hh = (b.bottom - b.top) / 2;
        return {(ux - hw) / perMm, (uy - hh) / perMm, (ux + hw) / perMm, (uy + hh) / perMm};
    }
};

// A page's skew in radians, clockwise: the median slope of its longer lines' words.
double skewOf(const PageLayout& layout, double perMm)
{
    std::vector<double> slopes;
    for (const LayoutLine& line : layout.lines) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, lo = 1e18, hi = -1e18;
        for (const PageWord& w : line.words) {
            if (!hasBox(w.box))
                continue;
            const double x = (w.box.left + w.box.right) / 2, y = (w.box.top + w.box.bottom) / 2;
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (n < 3 || hi - lo < 30 * perMm)
            continue;
        const double d = n * sxx - sx * sx;
        if (d > 0)
            slopes.push_back(std::atan((n * sxy - sx * sy) / d));
    }
    if (slopes.size() < 3)
        return 0;
    std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
    const double skew = slopes[slopes.size() / 2];
    return std::abs(skew) <= kMaxSkew ? skew : 0;
}

Piece pieceOf(const LayoutLine& line, std::size_t index, const std::vector<Word>& words, const Upright& upright)
{
    Piece p;
    p.size = line.size;
    p.bold = line.bold;
    p.lines = {index};
    if (words.empty()) {
        p.text = std::string(trim(line.text));
        const Box b = upright(line.box);
        p.left = b.left;
        p.top = b.top;
        p.right = b.right;
        p.bottom = b.bottom;
        return p;
    }
    p.words = words;
    p.left = p.top = 1e18;
    p.right = p.bottom = -1e18;
    for (const Word& w : words) {
        if (!p.text.empty())
            p.text += ' ';
        p.text += w.text;
        p.left = std::min(p.left, w.left);
        p.top = std::min(p.top, w.top);
        p.right = std::max(p.right, w.right);
        p.bottom = std::max(p.bottom, w.bottom);
    }
    return p;
}

// A line's pieces: one, or one per column where its words stand far apart (an address line and
// an information block's line read as one).
void addPieces(const LayoutLine& line, std::size_t index, const Upright& upright, std::vector<Piece>& out)
{
    std::vector<Word> words;
    for (const PageWord& w : line.words)
        if (hasBox(w.box) && !trim(w.text).empty()) {
            const Box b = upright(w.box);
            words.push_back({std::string(trim(w.text)), b.left, b.top, b.right, b.bottom});
        }
    if (words.empty()) {
        if (hasBox(line.box) && !trim(line.text).empty())
            out.push_back(pieceOf(line, index, {}, upright));
        return;
    }
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
    double height = 0;
    for (const Word& w : words)
        height = std::max(height, w.bottom - w.top);
    const double gap = std::max(kColumnGapMm, 1.5 * height);
    std::vector<Word> part;
    for (Word& w : words) {
        if (!part.empty() && w.left - part.back().right > gap) {
            out.push_back(pieceOf(line, index, part, upright));
            part.clear();
        }
        part.push_back(std::move(w));
    }
    out.push_back(pieceOf(line, index, part, upright));
}

bool sameRow(const Piece& a, const Piece& b)
{
    const double overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return overlap >= 0.5 * std::min(a.height(), b.height());
}

// Joins pieces of one printed line that the layout gave as two lines.
std::vector<Piece> joinParted(std::vector<Piece> pieces)
{
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.left < b.left; });
    std::vector<Piece> out;
    for (Piece& p : pieces) {
        auto into = std::find_if(out.begin(), out.end(), [&](const Piece& q) {
            const double gap = p.left - q.right;
            return sameRow(q, p) && gap >= -1 && gap <= std::min(kJoinGapMm, 1.2 * q.height());
        });
        if (into == out.end()) {
            out.push_back(std::move(p));
            continue;
        }
        into->text += ' ' + p.text;
        into->right = std::max(into->right, p.right);
        into->top = std::min(into->top, p.top);
        into->bottom = std::max(into->bottom, p.bottom);
        into->size = std::max(into->size, p.size);
        into->bold = into->bold && p.bold;
        into->lines.insert(into->lines.end(), p.lines.begin(), p.lines.end());
        into->words.insert(into->words.end(), p.words.begin(), p.words.end());
    }
    std::sort(out.begin(), out.end(), [](const Piece& a, const Piece& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return out;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// ---- the address field ---------------------------------------------------------------------

struct Field {
    std::optional<std::size_t> returnLine;  // piece index
    std::vector<std::size_t> lines;         // piece indices of the recipient's lines
    double top = 0, bottom = 0, left = 0, right = 0;
    double score = 0;
};

// Runs of left-aligned, closely set pieces in the page's left part: what an address field is
// looked for in. A piece joins the run whose column it starts in (another column beside it, an
// information block reaching into the left half, does not part a run).
std::vector<std::vector<std::size_t>> leftRuns(const std::vector<Piece>& pieces, double widthMm, double lineH)
{
    std::vector<std::vector<std::size_t>> runs;
    std::vector<std::size_t> open;  // indices into runs still taking pieces
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.left > widthMm * 0.45)
            continue;
        // runs that ended above this piece take no more
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [&](std::size_t r) { return p.top - pieces[runs[r].back()].bottom > 1.6 * lineH; }),
                   open.end());
        const auto run = std::find_if(open.begin(), open.end(),
                                      [&](std::size_t r) { return std::abs(p.left - pieces[runs[r].front()].left) <= kAlignMm; });
        if (run != open.end()) {
            runs[*run].push_back(i);
        } else {
            open.push_back(runs.size());
            runs.push_back({i});
        }
    }
    return runs;
}

// A postal address: two to nine lines, short and ragged (not a column of justified text),
// ending with the postcode line or the postcode line and a country, one line only starting
// with a digit (a table's rows all do).
bool isAddress(const std::vector<Piece>& pieces, const std::vector<std::size_t>& lines)
{
    if (lines.size() < 2 || lines.size() > kFieldLinesMax)
        return false;
    std::vector<double> widths;
    double rightMin = 1e18, rightMax = -1e18;
    int digitStarts = 0;
    for (std::size_t i : lines) {
        const Piece& p = pieces[i];
        if (p.width() > kFieldWidthMax)
            return false;
        widths.push_back(p.width());
        rightMin = std::min(rightMin, p.right);
        rightMax = std::max(rightMax, p.right);
        digitStarts += startsWithDigit(p.text) ? 1 : 0;
    }
    if (median(widths) > kFieldMedianWidthMax || digitStarts > 1)
        return false;
    if (lines.size() >= 3 && rightMax - rightMin < 3)
        return false;
    const std::size_t n = lines.size();
    return startsWithPostcode(pieces[lines[n - 1]].text) || startsWithPostcode(pieces[lines[n - 2]].text);
}

std::optional<Field> fieldOf(const std::vector<Piece>& pieces, std::vector<std::size_t> run)
{
    Field f;
    std::vector<double> sizes;
    for (std::size_t i : run)
        sizes.push_back(pieces[i].size);
    const double size = median(sizes);
    if (run.size() >= 3 && isReturnLine(pieces[run.front()], size)) {
        f.returnLine = run.front();
        run.erase(run.begin());
    }
    if (!isAddress(pieces, run))
        return std::nullopt;
    const Piece& first = pieces[run.front()];
    if (!f.returnLine) {
        // a return line set apart by the empty lines of the field's note zone
        for (std::size_t i = run.front(); i-- > 0;) {
            const Piece& p = pieces[i];
            if (first.top - p.bottom > kReturnGapMm)
                break;
            if (std::abs(p.left - first.left) <= 2 * kAlignMm && p.width() <= kFieldWidthMax + 10 &&
                isReturnLine(p, size)) {
                f.returnLine = i;
                break;
            }
        }
    }
    f.lines = run;
    f.top = f.returnLine ? pieces[*f.returnLine].top : first.top;
    f.left = first.left;
    f.bottom = pieces[run.back()].bottom;
    f.right = 0;
    for (std::size_t i : run)
        f.right = std::max(f.right, pieces[i].right);
    if (f.top < kFieldTopMin || f.top > kFieldTopMax || f.left < kFieldLeftMin || f.left > kFieldLeftMax)
        return std::nullopt;
    f.score = -std::abs(first.top - kFieldAimTop) + (f.returnLine ? 40 : 0);
    return f;
}

std::optional<Field> findField(const std::vector<Piece>& pieces, double widthMm, double lineH)
{
    std::optional<Field> best;
    for (const auto& run : leftRuns(pieces, widthMm, lineH)) {
        std::optional<Field> f = fieldOf(pieces, run);
        if (f && (!best || f->score > best->score))
            best = std::move(f);
    }
    return best;
}

// ---- the rest of the head ------------------------------------------------------------------

struct Page {
    std::vector<Piece> pieces;
    double width = 0;   // millimetres
    double lineH = 0;   // a line's usual height, millimetres
};

bool inField(const Field& f, std::size_t i)
{
    return (f.returnLine && *f.returnLine == i) || std::find(f.lines.begin(), f.lines.end(), i) != f.lines.end();
}

std::optional<std::size_t> findSalutation(const Page& page, const Field& f)
{
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.top > f.bottom - 0.5 && p.left < page.width * 0.45 && isSalutation(p.text))
            return i;
    }
    return std::nullopt;
}

// The information block: pieces right of the address field from its top down, and on while
// they follow closely.
std::vector<std::size_t> infoBlock(const Page& page, const Field& f)
{
    std::vector<std::size_t> out;
    double lastBottom = -1;
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.left < f.right + 3 || p.top < f.top - 3)
            continue;
        if (p.top > f.bottom + 3 && (lastBottom < 0 || p.top - lastBottom > 1.6 * page.lineH))
            break;
        out.push_back(i);
        lastBottom = std::max(lastBottom, p.bottom);
    }
    return out;
}

// A date in a label's column below it ("Datum" in a reference line, its value under it).
std::optional<std::string> dateBelowLabel(const Page& page, std::size_t label, double limit)
{
    const Piece& lp = page.pieces[label];
    for (const Word& w : lp.words) {
        if (!isDateLabel(w.text))
            continue;
        for (std::size_t j = label + 1; j < page.pieces.size(); ++j) {
            const Piece& q = page.pieces[j];
            if (q.top >= limit || q.top - lp.bottom > 2.5 * page.lineH)
                break;
            if (q.top <= lp.bottom - 0.3 * lp.height())
                continue;
            for (std::size_t k = 0; k < q.words.size(); ++k) {
                if (std::abs(q.words[k].left - w.left) > 4)
                    continue;
                std::string from;
                for (std::size_t m = k; m < q.words.size() && m < k + 3; ++m)
                    from += (m == k ? "" : " ") + q.words[m].text;
                if (const std::optional<DateSpan> d = findDate(from); d && d->begin == 0)
                    return from.substr(0, d->end);
            }
            if (q.words.empty() && std::abs(q.left - w.left) <= 4) {
                const DateLine d = dateLine(q.text);
                if (d.kind == DateKind::Bare)
                    return d.date;
            }
        }
    }
    return std::nullopt;
}

// A date under a label that is not "Datum" ("Ihre Nachricht vom") is not the letter's.
bool underOtherLabel(const Page& page, std::size_t i)
{
    const Piece& p = page.pieces[i];
    for (std::size_t j = i; j-- > 0;) {
        const Piece& q = page.pieces[j];
        if (p.top - q.bottom > 1.5 * page.lineH)
            break;
        if (q.bottom > p.top + 0.3 * p.height() || std::abs(q.left - p.left) > 4)
            continue;
        const std::string l = lowerAscii(q.text);
        return l.find("vom") != std::string::npos || l.find("nachricht") != std::string::npos ||
               l.find("zeichen") != std::string::npos;
    }
    return false;
}

struct DateFound {
    std::string date;
    std::optional<std::size_t> piece;
};

// The letter's date among the head's pieces: one labelled "Datum" (in the piece, beside it or
// above it), else one after a place ("Berlin, den ..."), else one standing alone, at the right
// before the left.
DateFound findLetterDate(const Page& page, const Field& f, double limit)
{
    std::optional<std::size_t> placed, bareRight, bareLeft;
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.top >= limit)
            break;
        if (inField(f, i))
            continue;
        const DateLine d = dateLine(p.text);
        if (d.kind == DateKind::Labelled)
            return {d.date, i};
        if (isDateLabel(p.text)) {
            for (std::size_t j = 0; j < page.pieces.size(); ++j) {
                const Piece& v = page.pieces[j];
                if (j != i && v.left > p.right && sameRow(p, v) && dateLine(v.text).kind == DateKind::Bare)
                    return {dateLine(v.text).date, j};
            }
        }
        if (std::optional<std::string> below = dateBelowLabel(page, i, limit))
            return {*below, i};
        if (d.kind == DateKind::Placed && !placed)
            placed = i;
        if (d.kind == DateKind::Bare && !underOtherLabel(page, i)) {
            auto& slot = p.left > page.width * 0.4 ? bareRight : bareLeft;
            if (!slot)
                slot = i;
        }
    }
    for (const auto& which : {placed, bareRight, bareLeft})
        if (which)
            return {dateLine(page.pieces[*which].text).date, which};
    return {};
}

struct SubjectFound {
    std::string subject;
    std::vector<std::size_t> pieces;
};

// The subject: the block of left-hand lines above the salutation (one with a "Betreff" label,
// else the last bold one, else the last), at most three lines. Without a salutation only a
// labelled or bold block, or a short block set apart that does not end as a sentence.
SubjectFound findSubject(const Page& page, const Field& f, double limit, bool salutation,
                         const std::optional<std::size_t>& datePiece)
{
    std::vector<std::vector<std::size_t>> blocks;
    double lastBottom = 0;
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.top >= limit)
            break;
        if (p.top < f.bottom - 0.5 || inField(f, i) || p.left > page.width * 0.45 || (datePiece && *datePiece == i))
            continue;
        if (dateLine(p.text).kind != DateKind::None && dateLine(p.text).kind != DateKind::Other)
            continue;
        if (isInfoLine(p.text) || letterCount(p.text) < 2)
            continue;
        if (blocks.empty() || p.top - lastBottom > 0.8 * page.lineH)
            blocks.emplace_back();
        blocks.back().push_back(i);
        lastBottom = p.bottom;
    }
    const auto labelled = [&](const std::vector<std::size_t>& b) { return hasSubjectLabel(page.pieces[b.front()].text); };
    const auto bold = [&](const std::vector<std::size_t>& b) {
        return std::all_of(b.begin(), b.end(), [&](std::size_t i) { return page.pieces[i].bold; });
    };
    const std::vector<std::size_t>* chosen = nullptr;
    for (const auto& b : blocks)
        if (labelled(b))
            chosen = &b;
    if (!chosen)
        for (const auto& b : blocks)
            if (bold(b) && (salutation || !chosen))
                chosen = &b;
    if (!chosen && !blocks.empty()) {
        if (salutation) {
            chosen = &blocks.back();
        } else {
            const auto& b = blocks.front();
            const std::string_view last = trim(page.pieces[b.back()].text);
            const bool apart = blocks.size() == 1 || page.pieces[blocks[1].front()].top - page.pieces[b.back()].bottom > page.lineH;
            if (b.size() <= 2 && apart && !last.empty() && last.back() != '.')
                chosen = &b;
        }
    }
    if (!chosen || chosen->size() > 3)
        return {};
    SubjectFound out;
    out.pieces = *chosen;
    for (std::size_t i : *chosen) {
        const std::string part = out.subject.empty() ? withoutSubjectLabel(page.pieces[i].text) : page.pieces[i].text;
        if (!part.empty())
            out.subject += (out.subject.empty() ? "" : " ") + part;
    }
    return out;
}

// The sender: the return line's first part; else the letterhead's largest line, or its first
// where none stands out (a private letter's sender block); else the first line of a block
// beside the address field.
std::string findSender(const Page& page, const Field& f, const std::vector<std::size_t>& info)
{
    if (f.returnLine)
        return senderInReturnLine(page.pieces[*f.returnLine].text);
    std::vector<std::size_t> top;
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.top > f.top)
            break;
        if (p.bottom > f.top + 0.5)
            continue;
        if (letterCount(p.text) >= 2 && dateLine(p.text).kind == DateKind::None && !isInfoLine(p.text))
            top.push_back(i);
    }
    if (top.empty()) {
        for (std::size_t i : info)
            if (letterCount(page.pieces[i].text) >= 2 && !isInfoLine(page.pieces[i].text) &&
                dateLine(page.pieces[i].text).kind == DateKind::None)
                return page.pieces[i].text;
        return {};
    }
    std::vector<double> sizes;
    std::size_t largest = top.front();
    for (std::size_t i : top) {
        sizes.push_back(page.pieces[i].size);
        if (page.pieces[i].size > page.pieces[largest].size)
            largest = i;
    }
    std::size_t chosen = largest;
    if (page.pieces[largest].size < 1.15 * median(sizes)) {
        // the first line in print order: the left column's before the right one's
        const auto column = [&](std::size_t i) { return page.pieces[i].left > page.width * 0.45 ? 1 : 0; };
        chosen = *std::min_element(top.begin(), top.end(), [&](std::size_t a, std::size_t b) {
            return std::make_pair(column(a), page.pieces[a].top) < std::make_pair(column(b), page.pieces[b].top);
        });
    }
    // a letterhead of one line: name, street and place parted as in a return line
    const Piece& p = page.pieces[chosen];
    return isReturnLine(p, 0) ? senderInReturnLine(p.text) : p.text;
}

// The head's layout lines in print order: the letterhead (left column, then right), the address
// field, the information block, then what stands below them from top to bottom.
std::vector<std::size_t> headLines(const Page& page, const Field& f, const std::vector<std::size_t>& info,
                                   double end)
{
    struct Placed {
        int group, column;
        double top, left;
        const Piece* piece;
    };
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.top >= end)
            continue;
        const bool isInfo = std::find(info.begin(), info.end(), i) != info.end();
        const int group = inField(f, i) ? 1 : isInfo ? 2 : p.bottom <= f.top + 0.5 ? 0 : 3;
        const int column = group == 3 ? 0 : (p.left > page.width * 0.45 ? 1 : 0);
        placed.push_back({group, column, p.top, p.left, &p});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return std::tie(a.group, a.column, a.top, a.left) < std::tie(b.group, b.column, b.top, b.left);
    });
    // pieces of one row left to right, though their tops differ a little
    for (std::size_t row = 0; row < placed.size();) {
        std::size_t end = row + 1;
        const Placed& first = placed[row];
        while (end < placed.size() && placed[end].group == first.group && placed[end].column == first.column &&
               placed[end].top < first.top + 0.5 * first.piece->height())
            ++end;
        std::stable_sort(placed.begin() + static_cast<std::ptrdiff_t>(row), placed.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Placed& a, const Placed& b) { return a.left < b.left; });
        row = end;
    }
    std::vector<std::size_t> out;
    for (const Placed& p : placed)
        for (std::size_t line : p.piece->lines)
            if (std::find(out.begin(), out.end(), line) == out.end())
                out.push_back(line);
    return out;
}

std::optional<Page> pageOf(const PageLayout& layout)
{
    if (!(layout.width > 0 && layout.height > 0))
        return std::nullopt;
    const double perMm = layout.perMm > 0 ? layout.perMm : layout.width / 210.0;  // A4 where unknown
    Page page;
    page.width = layout.width / perMm;
    if (page.width > 1.2 * layout.height / perMm)
        return std::nullopt;  // landscape: no letter's page
    const double skew = skewOf(layout, perMm);
    const Upright upright{perMm, std::cos(skew), std::sin(skew), layout.width / 2, layout.height / 2};
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < layout.lines.size(); ++i)
        addPieces(layout.lines[i], i, upright, pieces);
    page.pieces = joinParted(std::move(pieces));
    std::vector<double> heights;
    for (const Piece& p : page.pieces)
        heights.push_back(p.height());
    page.lineH = median(heights);
    if (page.pieces.empty() || page.lineH <= 0)
        return std::nullopt;
    return page;
}

}  // namespace

std::optional<LetterHead> FindLetterHead(const PageLayout& layout)
{
    const std::optional<Page> page = pageOf(layout);
    if (!page)
        return std::nullopt;
    const std::optional<Field> field = findField(page->pieces, page->width, page->lineH);
    if (!field)
        return std::nullopt;
    const std::optional<std::size_t> salutation = findSalutation(*page, *field);
    const double limit = salutation ? page->pieces[*salutation].top : field->bottom + kBelowFieldMm;
    const DateFound date = findLetterDate(*page, *field, limit);
    if (!salutation && date.date.empty())
        return std::nullopt;
    const std::vector<std::size_t> info = infoBlock(*page, *field);
    const SubjectFound subject = findSubject(*page, *field, limit, salutation.has_value(), date.piece);

    double end = limit;
    if (!salutation) {
        end = field->bottom;
        for (std::size_t i : info)
            end = std::max(end, page->pieces[i].bottom);
        if (date.piece)
            end = std::max(end, page->pieces[*date.piece].bottom);
        for (std::size_t i : subject.pieces)
            end = std::max(end, page->pieces[i].bottom);
        end += 0.1;
    }

    LetterHead head;
    head.sender = cleanField(findSender(*page, *field, info));
    for (std::size_t i : field->lines)
        head.recipient.push_back(cleanField(page->pieces[i].text));
    head.date = cleanField(date.date);
    head.subject = cleanField(subject.subject);
    head.lines = headLines(*page, *field, info, end);
    for (std::size_t i : head.lines)
        head.lineTexts.push_back(cleanField(layout.lines[i].text));
    return head;
}

std::string LetterHeadText(const LetterHead& head)
{
    const auto joined = [](const std::vector<std::string>& lines) {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            out += (i ? "\n" : "") + cleanField(lines[i]);
        return out;
    };
    return cleanField(head.sender) + '\t' + joined(head.recipient) + '\t' + cleanField(head.date) + '\t' +
           cleanField(head.subject) + '\t' + joined(head.lineTexts);
}

}  // namespace nsocr::worker
