#include "sane_options.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace nsocr {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool contains(const std::string& haystack, const char* needle)
{
    return haystack.find(needle) != std::string::npos;
}

// Grey modes that are dithered to black and white are no grey scans.
bool isGreyWord(const std::string& lowered)
{
    return (contains(lowered, "gray") || contains(lowered, "grey")) && !contains(lowered, "diffusion")
        && !contains(lowered, "dither") && !contains(lowered, "halftone");
}

SANE_Word toWord(const SANE_Option_Descriptor& option, int dpi)
{
    return option.type == SANE_TYPE_FIXED ? SANE_FIX(dpi) : static_cast<SANE_Word>(dpi);
}

SANE_Word fromRange(const SANE_Range& r, SANE_Word target)
{
    const int64_t lo = std::min(r.min, r.max);
    const int64_t hi = std::max(r.min, r.max);
    int64_t v = std::clamp<int64_t>(target, lo, hi);
    if (r.quant > 0) {
        const int64_t steps = (v - lo + r.quant / 2) / r.quant;
        v = lo + steps * r.quant;
        if (v > hi) v -= r.quant;
    }
    return static_cast<SANE_Word>(v);
}

SANE_Word fromList(const SANE_Word* list, SANE_Word target)
{
    const SANE_Word count = list[0];
    if (count <= 0) return target;
    SANE_Word best = list[1];
    for (SANE_Word i = 1; i <= count; ++i) {
        const int64_t d = std::llabs(int64_t{list[i]} - target);
        const int64_t bestD = std::llabs(int64_t{best} - target);
        if (d < bestD || (d == bestD && list[i] > best)) best = list[i];
    }
    return best;
}

}  // namespace

std::optional<std::string> pickGreyMode(const std::vector<std::string>& offered)
{
    // Exact spellings first, in order of preference, then any other grey that is no dither.
    static const char* const kSpellings[] = {
        SANE_VALUE_SCAN_MODE_GRAY, "Grey", "Greyscale", "Grayscale", "Gray Scale", "Grey Scale",
        "True Gray", "True Grey", "8bit Gray", "Gray8", "Gray 8"};
    for (const char* spelling : kSpellings)
        for (const std::string& value : offered)
            if (lower(value) == lower(spelling)) return value;
    for (const std::string& value : offered)
        if (isGreyWord(lower(value))) return value;
    return std::nullopt;
}

SANE_Word pickResolution(const SANE_Option_Descriptor& option, int dpi)
{
    const SANE_Word target = toWord(option, dpi);
    switch (option.constraint_type) {
    case SANE_CONSTRAINT_RANGE:
        return option.constraint.range ? fromRange(*option.constraint.range, target) : target;
    case SANE_CONSTRAINT_WORD_LIST:
        return option.constraint.word_list ? fromList(option.constraint.word_list, target) : target;
    default:
        return target;
    }
}

int resolutionDpi(const SANE_Option_Descriptor& option, SANE_Word value)
{
    if (option.type == SANE_TYPE_FIXED) return static_cast<int>(std::lround(SANE_UNFIX(value)));
    return static_cast<int>(value);
}

bool isFeederSource(const std::string& source)
{
    const std::string s = lower(source);
    return contains(s, "adf") || contains(s, "feeder") || contains(s, "duplex");
}

}  // namespace nsocr
