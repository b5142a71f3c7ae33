#include "orientation.h"

#include "lib/page.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace nsocr::worker {
namespace {

struct BoxaDeleter {
    void operator()(BOXA* b) const noexcept { boxaDestroy(&b); }
};
using BoxaPtr = std::unique_ptr<BOXA, BoxaDeleter>;

constexpr int kMinComponents = 20;   // fewer: too little text to judge its size
constexpr int kInkThreshold = 128;   // grey values below are ink
// Median glyph size of 12 pt text at 300 dpi (DejaVu Sans: 27 pixels, measured with
// bench/orientation). Body text of 9 to 14 points lies within a factor 1.4 of it.
constexpr int kGlyphAt300 = 27;
constexpr double kTrustTag = 1.5;    // a tag within this factor of the text's size is believed
// Orientation detection is cheaper on smaller images: a page is halved while its glyphs stay
// at least this large (text of 150 dpi pages, about 14 pixels, is still detected surely;
// halving a 190 dpi page to 9 pixels made it fail).
constexpr int kOsdGlyph = 12;

}  // namespace

int glyphSize(PIX* page)
{
    if (!page)
        return 0;
    PixPtr bin(pixGetDepth(page) == 1 ? pixClone(page) : pixConvertTo1(page, kInkThreshold));
    if (!bin)
        return 0;
    BoxaPtr boxes(pixConnCompBB(bin.get(), 8));
    if (!boxes)
        return 0;
    const int height = pixGetHeight(page), width = pixGetWidth(page);
    const int largest = std::max(8, std::min(width, height) / 8);
    std::vector<int> sizes;
    const l_int32 n = boxaGetCount(boxes.get());
    for (l_int32 i = 0; i < n; ++i) {
        l_int32 x, y, w, h;
        if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) != 0)
            continue;
        const int size = std::max(w, h);
        // Dots, commas and specks are left out, as are frames, pictures and page borders.
        if (size >= 4 && size <= largest && w * h >= 12)
            sizes.push_back(size);
    }
    if (static_cast<int>(sizes.size()) < kMinComponents)
        return 0;
    auto mid = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    std::nth_element(sizes.begin(), mid, sizes.end());
    return *mid;
}

int textPpi(int taggedPpi, int glyph)
{
    if (glyph <= 0)
        return std::max(0, taggedPpi);
    const int implied = glyph * 300 / kGlyphAt300;
    if (taggedPpi > 0 && taggedPpi <= implied * kTrustTag && taggedPpi * kTrustTag >= implied)
        return taggedPpi;
    return implied;
}

OrientationGuess detectOrientation(tesseract::TessBaseAPI& osd, PIX* page, int glyph, int ppi, int largestFactor)
{
    // Halving the page saves about a third of the time; it is done only while the text
    // stays large enough to be read.
    int factor = 1;
    while (glyph > 0 && glyph / (factor * 2) >= kOsdGlyph && factor < largestFactor)
        factor *= 2;
    PixPtr scaled(pixClone(page));
    for (int f = 1; f < factor && scaled; f *= 2)
        scaled.reset(pixScaleAreaMap2(scaled.get()));
    if (!scaled)
        return {};
    if (ppi > 0)
        pixSetResolution(scaled.get(), std::max(70, ppi / factor), std::max(70, ppi / factor));
    osd.SetImage(scaled.get());
    int degrees = 0;
    float orientConf = 0, scriptConf = 0;
    const char* script = nullptr;
    const bool ok = osd.DetectOrientationScript(&degrees, &orientConf, &script, &scriptConf);
    osd.Clear();
    if (!ok)
        return {};
    // Tesseract reports how far the page is turned clockwise; turning it back is
    // (360 - degrees) clockwise.
    return {((360 - degrees) / 90) % 4, orientConf, script && std::string_view(script) == "Fraktur", scriptConf,
            factor};
}

}  // namespace nsocr::worker
