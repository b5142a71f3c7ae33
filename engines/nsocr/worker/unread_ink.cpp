#include "unread_ink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>

namespace nsocr::worker {
namespace {

// Pixels darker than this are ink.
constexpr int kInkThreshold = 128;
// Letters are this tall at least: 1 mm is the x-height of 7 pt type; dots, commas and dashes
// are lower and left out (a line's letters find it without them).
constexpr double kMinLetterMm = 1.0;
// Taller or wider marks are no letters: rules, frames, pictures.
constexpr double kMaxLetterHeightMm = 12;
constexpr double kMaxLetterWidthMm = 20;
// A mark at least this large each way with this share of its box inked is a picture.
constexpr double kMinPictureMm = 10;
constexpr double kPictureFill = 0.25;
// Marks no text line holds, this many at least within this distance of each other, are a
// drawing (when as large as a picture).
constexpr int kMinDrawingMarks = 12;
constexpr double kDrawingJoinMm = 3;
// A picture whose busiest two fifths of columns and of rows hold this share of its edges is a
// code of modules, not a picture.
constexpr std::size_t kGridLinesPercent = 40;
constexpr double kGridEdgeShare = 0.9;
// Word boxes are about this high (10 to 12 pt print); this many words tell a page's scale.
constexpr double kWordHeightMm = 3.5;
constexpr std::size_t kWordsToJudgeSize = 5;
// A line holds this many letters at least.
constexpr int kMinLetters = 3;
// This share of a line's letters ends within this share of a letter's height of the bottom of
// the letter before or after it.
constexpr std::size_t kOnBaselinePercent = 70;
constexpr int kBaselineTolerancePercent = 12;

struct PixFree {
    void operator()(PIX* p) const noexcept { pixDestroy(&p); }
};
struct BoxaFree {
    void operator()(BOXA* b) const noexcept { boxaDestroy(&b); }
};
struct BoxFree {
    void operator()(BOX* b) const noexcept { boxDestroy(&b); }
};

struct Mark {
    int x, y, w, h;
    double cx() const { return x + w / 2.0; }
    double cy() const { return y + h / 2.0; }
};

struct Line {
    int left, top, right, bottom;
    std::vector<Mark> marks;
};

// Pixels a millimetre by the page's resolution (300 dpi where it has none). Where the words
// read disagree with it by far (a resolution guessed wrong from a page mostly picture), their
// height decides: a word's box is about kWordHeightMm high in the usual sizes of print.
double pixelsPerMm(PIX* page, const std::vector<Box>& words)
{
    const int ppi = pixGetXRes(page);
    const double claimed = (ppi >= 50 && ppi <= 2400 ? ppi : 300) / 25.4;
    if (words.size() < kWordsToJudgeSize)
        return claimed;
    std::vector<double> heights;
    for (const Box& w : words)
        heights.push_back(w.bottom - w.top);
    std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
    const double byWords = heights[heights.size() / 2] / kWordHeightMm;
    return claimed > byWords * 2.5 || claimed < byWords / 2.5 ? byWords : claimed;
}

std::unique_ptr<PIX, PixFree> binarised(PIX* page)
{
    std::unique_ptr<PIX, PixFree> grey(pixConvertTo8(page, 0));
    if (!grey)
        return nullptr;
    return std::unique_ptr<PIX, PixFree>(pixThresholdToBinary(grey.get(), kInkThreshold));
}

// Share of the rectangle's pixels that are ink.
double fill(PIX* bin, const Mark& m)
{
    std::unique_ptr<BOX, BoxFree> box(boxCreate(m.x, m.y, m.w, m.h));
    l_int32 count = 0;
    if (!box || pixCountPixelsInRect(bin, box.get(), &count, nullptr) != 0)
        return 0;
    return static_cast<double>(count) / (static_cast<double>(m.w) * m.h);
}

bool inside(const Box& b, double x, double y)
{
    return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

// A word box widened by a third of its height each way: a word's box may miss an accent or a
// descender of its own letters.
Box widened(const Box& b)
{
    const double m = (b.bottom - b.top) / 3;
    return {b.left - m, b.top - m, b.right + m, b.bottom + m};
}

// Adds the mark to the line it continues (overlapping it upright by half the lower one's height,
// at most one and a half line heights to its right: a word space, a dash between spaces), or
// starts a line. Marks come sorted left to right.
void addToLines(const Mark& m, std::vector<Line>& lines)
{
    for (Line& l : lines) {
        const int height = l.bottom - l.top;
        const int overlap = std::min(l.bottom, m.y + m.h) - std::max(l.top, m.y);
        const int gap = m.x - l.right;
        if (overlap * 2 >= std::min(height, m.h) && gap * 2 <= height * 3) {
            l.left = std::min(l.left, m.x);
            l.top = std::min(l.top, m.y);
            l.right = std::max(l.right, m.x + m.w);
            l.bottom = std::max(l.bottom, m.y + m.h);
            l.marks.push_back(m);
            return;
        }
    }
    lines.push_back({m.x, m.y, m.x + m.w, m.y + m.h, {m}});
}

// Dots of one size and no letters: a leader's or a bullet row's. Letters are hollow or thin
// (an o, an l), a dot fills most of its box.
bool dotsOnly(PIX* bin, const Line& l)
{
    for (const Mark& m : l.marks) {
        const double aspect = static_cast<double>(m.w) / m.h;
        if (aspect < 0.75 || aspect > 1.33 || fill(bin, m) < 0.6)
            return false;
    }
    return true;
}

// Most letters of a line of text stand on one baseline with the letter before or after them
// (all but the few with descenders; compared with neighbours, a slightly skewed line still
// counts); the strokes of a drawing that happen to lie in a row do not.
bool onOneBaseline(const Line& l)
{
    std::vector<Mark> marks = l.marks;
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.x < b.x; });
    std::vector<int> heights;
    for (const Mark& m : marks)
        heights.push_back(m.h);
    std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
    const int tolerance = std::max(2, heights[heights.size() / 2] * kBaselineTolerancePercent / 100);
    const auto level = [&](std::size_t a, std::size_t b) {
        return std::abs((marks[a].y + marks[a].h) - (marks[b].y + marks[b].h)) <= tolerance;
    };
    std::size_t on = 0;
    for (std::size_t i = 0; i < marks.size(); ++i)
        if ((i > 0 && level(i, i - 1)) || (i + 1 < marks.size() && level(i, i + 1)))
            ++on;
    return on * 100 >= marks.size() * kOnBaselinePercent;
}

// Clusters of marks no text line holds, at most kDrawingJoinMm apart: a drawing's strokes.
std::vector<Box> drawings(const std::vector<Mark>& marks, double mm)
{
    std::vector<std::size_t> parent(marks.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    const auto root = [&](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    const double join = kDrawingJoinMm * mm;
    for (std::size_t i = 0; i < marks.size(); ++i)
        for (std::size_t j = i + 1; j < marks.size() && marks[j].x <= marks[i].x + marks[i].w + join; ++j)
            if (marks[j].y <= marks[i].y + marks[i].h + join && marks[i].y <= marks[j].y + marks[j].h + join)
                parent[root(j)] = root(i);
    struct Cluster {
        Box box{};
        int count = 0;
    };
    std::vector<Cluster> clusters(marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        Cluster& c = clusters[root(i)];
        const Mark& m = marks[i];
        const Box b{double(m.x), double(m.y), double(m.x + m.w), double(m.y + m.h)};
        c.box = c.count ? Box{std::min(c.box.left, b.left), std::min(c.box.top, b.top), std::max(c.box.right, b.right),
                              std::max(c.box.bottom, b.bottom)}
                        : b;
        ++c.count;
    }
    std::vector<Box> found;
    for (const Cluster& c : clusters)
        if (c.count >= kMinDrawingMarks && c.box.right - c.box.left >= kMinPictureMm * mm &&
            c.box.bottom - c.box.top >= kMinPictureMm * mm)
            found.push_back(c.box);
    return found;
}

// Share of the edges between ink and paper across `count` lines (columns or rows) that the
// busiest kGridLinesPercent of them hold.
double edgesOnBusiestLines(std::vector<int> edges)
{
    const long total = std::accumulate(edges.begin(), edges.end(), 0L);
    if (total == 0)
        return 0;
    std::sort(edges.begin(), edges.end(), std::greater<>());
    const auto busiest = static_cast<std::ptrdiff_t>(edges.size() * kGridLinesPercent / 100);
    return static_cast<double>(std::accumulate(edges.begin(), edges.begin() + busiest, 0L)) / total;
}

// A code printed as a grid of square modules (a QR code, a Data Matrix): its edges lie on a few
// columns and rows, where a photo's or a drawing's lie anywhere. A code is no picture to tell of
// (a bill's transfer code has a block of its own).
bool gridOfModules(PIX* bin, const Box& box)
{
    const int left = int(box.left), top = int(box.top), width = int(box.right - box.left),
              height = int(box.bottom - box.top);
    if (width < 2 || height < 2)
        return false;
    std::vector<int> columns(std::size_t(width), 0), rows(std::size_t(height), 0);
    const l_uint32* data = pixGetData(bin);
    const int wpl = pixGetWpl(bin);
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = data + (top + y) * wpl;
        const l_uint32* above = y > 0 ? line - wpl : nullptr;
        for (int x = 0; x < width; ++x) {
            const int ink = GET_DATA_BIT(line, left + x);
            if (x > 0 && ink != int(GET_DATA_BIT(line, left + x - 1)))
                ++columns[std::size_t(x)];
            if (above && ink != int(GET_DATA_BIT(above, left + x)))
                ++rows[std::size_t(y)];
        }
    }
    return edgesOnBusiestLines(std::move(columns)) >= kGridEdgeShare &&
           edgesOnBusiestLines(std::move(rows)) >= kGridEdgeShare;
}

// Picture boxes that overlap or stand at most `gap` apart are one picture (a photo falls apart
// into several marks where its shades are light).
std::vector<Box> joined(std::vector<Box> boxes, double gap)
{
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                Box& a = boxes[i];
                const Box& b = boxes[j];
                if (a.left <= b.right + gap && b.left <= a.right + gap && a.top <= b.bottom + gap &&
                    b.top <= a.bottom + gap) {
                    a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                         std::max(a.bottom, b.bottom)};
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
    }
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.top < b.top; });
    return boxes;
}

}  // namespace

UnreadInk FindUnreadInk(PIX* page, const std::vector<Box>& wordBoxes)
{
    UnreadInk found;
    if (!page)
        return found;
    const auto bin = binarised(page);
    if (!bin)
        return found;
    std::unique_ptr<BOXA, BoxaFree> marks(pixConnCompBB(bin.get(), 8));
    if (!marks)
        return found;

    const double mm = pixelsPerMm(page, wordBoxes);
    found.perMm = mm;
    std::vector<Mark> letters;
    std::vector<Box> pictures;
    const int n = boxaGetCount(marks.get());
    for (int i = 0; i < n; ++i) {
        Mark m{};
        if (boxaGetBoxGeometry(marks.get(), i, &m.x, &m.y, &m.w, &m.h) != 0 || m.w <= 0 || m.h <= 0)
            continue;
        if (m.h > kMaxLetterHeightMm * mm || m.w > kMaxLetterWidthMm * mm) {
            if (m.w >= kMinPictureMm * mm && m.h >= kMinPictureMm * mm && fill(bin.get(), m) >= kPictureFill)
                pictures.push_back({double(m.x), double(m.y), double(m.x + m.w), double(m.y + m.h)});
        } else if (m.h >= kMinLetterMm * mm) {
            letters.push_back(m);
        }
    }

    std::vector<Box> dense = joined(std::move(pictures), kDrawingJoinMm * mm);

    std::vector<Box> covers;
    covers.reserve(wordBoxes.size());
    for (const Box& b : wordBoxes)
        covers.push_back(widened(b));
    const auto unread = [&](const Mark& m) {
        const auto under = [&](const Box& b) { return inside(b, m.cx(), m.cy()); };
        return std::none_of(covers.begin(), covers.end(), under) &&
               std::none_of(dense.begin(), dense.end(), under);
    };
    std::vector<Mark> loose;
    std::copy_if(letters.begin(), letters.end(), std::back_inserter(loose), unread);
    std::sort(loose.begin(), loose.end(), [](const Mark& a, const Mark& b) { return a.x < b.x; });

    std::vector<Line> lines;
    for (const Mark& m : loose)
        addToLines(m, lines);
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.top < b.top; });
    const double width = pixGetWidth(page), height = pixGetHeight(page);
    std::vector<Mark> stray;
    for (const Line& l : lines) {
        if (static_cast<int>(l.marks.size()) < kMinLetters || dotsOnly(bin.get(), l) || !onOneBaseline(l)) {
            stray.insert(stray.end(), l.marks.begin(), l.marks.end());
            continue;
        }
        const double pad = (l.bottom - l.top) / 4.0;
        found.lines.push_back({std::max(0.0, l.left - pad), std::max(0.0, l.top - pad),
                               std::min(width, l.right + pad), std::min(height, l.bottom + pad)});
    }
    std::sort(stray.begin(), stray.end(), [](const Mark& a, const Mark& b) { return a.x < b.x; });
    std::vector<Box> all = drawings(stray, mm);
    all.insert(all.end(), dense.begin(), dense.end());
    for (Box& b : joined(std::move(all), kDrawingJoinMm * mm))
        (gridOfModules(bin.get(), b) ? found.codes : found.pictures).push_back(b);
    return found;
}

std::vector<Box> UncoveredTextRegions(PIX* page, const std::vector<Box>& wordBoxes)
{
    return FindUnreadInk(page, wordBoxes).lines;
}

}  // namespace nsocr::worker
