#include "rulings.h"

#include "lib/page.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace nsocr::worker {
namespace {

constexpr int kAssumedPpi = 300;
// Rulings are looked for at half of a finer resolution than this: they stay (a reduction that
// keeps every pixel with ink keeps a line of one pixel), and the morphology takes a quarter of
// the time.
constexpr int kReduceFrom = 200;
// Ink is this many grey levels darker than the paper, which is no darker than kDarkestPaper.
constexpr int kInkBelowPaper = 40;
constexpr int kDarkestPaper = 128;

struct BoxaDeleter {
    void operator()(BOXA* b) const noexcept { boxaDestroy(&b); }
};

struct NumaDeleter {
    void operator()(NUMA* n) const noexcept { numaDestroy(&n); }
};

// The page as ink (1) on paper (0): whatever is clearly darker than the paper (the commonest
// grey), so that a table's light grey rulings count too; text's grey edges are no matter, an
// opening with a long line takes them away. Nothing for a page darker than mid-grey.
PixPtr binarised(PIX* page)
{
    if (pixGetDepth(page) == 1)
        return PixPtr(pixClone(page));
    PixPtr grey(pixConvertTo8(page, 0));
    if (!grey)
        return nullptr;
    std::unique_ptr<NUMA, NumaDeleter> histogram(pixGetGrayHistogram(grey.get(), 4));
    l_float32 count = 0;
    l_int32 paper = 0;
    if (!histogram || numaGetMax(histogram.get(), &count, &paper) != 0 || paper < kDarkestPaper)
        return nullptr;
    return PixPtr(pixThresholdToBinary(grey.get(), paper - kInkBelowPaper));
}

// Rulings of one direction in `ink`, a page reduced by `scale`: runs of at least `length`
// pixels, closed over breaks of `gap` pixels (a scan's thin line is often broken), the boxes of
// what stays, at most `thickness` across.
void rulingsIn(PIX* ink, bool horizontal, int length, int gap, int thickness, int scale, std::vector<Ruling>& out)
{
    const int along = horizontal ? 1 : 0;
    PixPtr closed(pixCloseBrick(nullptr, ink, along ? gap : 1, along ? 1 : gap));
    if (!closed)
        return;
    PixPtr opened(pixOpenCompBrick(nullptr, closed.get(), along ? length : 1, along ? 1 : length));
    if (!opened)
        return;
    std::unique_ptr<BOXA, BoxaDeleter> boxes(pixConnCompBB(opened.get(), 8));
    if (!boxes)
        return;
    for (l_int32 i = 0; i < boxaGetCount(boxes.get()); ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) != 0)
            continue;
        const int longSide = horizontal ? w : h, across = horizontal ? h : w;
        if (longSide < length || across > thickness)
            continue;
        out.push_back({{double(x) * scale, double(y) * scale, double(x + w) * scale, double(y + h) * scale}});
    }
}

}  // namespace

std::vector<Ruling> FindRulings(PIX* page)
{
    std::vector<Ruling> rulings;
    if (!page)
        return rulings;
    const int ppi = pixGetXRes(page) > 0 ? pixGetXRes(page) : kAssumedPpi;
    PixPtr ink = binarised(page);
    int scale = 1;
    if (ink && ppi >= kReduceFrom) {
        ink.reset(pixReduceRankBinaryCascade(ink.get(), 1, 0, 0, 0));
        scale = 2;
    }
    if (!ink)
        return rulings;
    const double perMm = ppi / 25.4 / scale;
    const int length = std::max(8, static_cast<int>(std::lround(kMinRulingMm * perMm)));
    const int thickness = std::max(2, static_cast<int>(std::lround(kMaxRulingMm * perMm)));
    const int gap = std::max(2, static_cast<int>(std::lround(0.3 * perMm)));
    rulingsIn(ink.get(), true, length, gap, thickness, scale, rulings);
    rulingsIn(ink.get(), false, length, gap, thickness, scale, rulings);
    return rulings;
}

}  // namespace nsocr::worker
