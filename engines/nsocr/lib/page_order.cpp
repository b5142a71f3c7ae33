#include "page_order.h"

#include <algorithm>
#include <numeric>

namespace nsocr {
namespace {

constexpr l_int32 kReduction = 4;
constexpr l_int32 kDarkBelow = 128;

}  // namespace

std::uint64_t inkOf(PIX* grey)
{
    if (!grey || pixGetDepth(grey) != 8)
        return 0;
    PIX* small = pixScaleByIntSampling(grey, kReduction);
    PIX* dark = small ? pixThresholdToBinary(small, kDarkBelow) : nullptr;
    l_int32 count = 0;
    if (!dark || pixCountPixels(dark, &count, nullptr) != 0)
        count = 0;
    pixDestroy(&dark);
    pixDestroy(&small);
    return static_cast<std::uint64_t>(count);
}

std::vector<std::size_t> mostWorkFirst(const std::vector<std::uint64_t>& work)
{
    std::vector<std::size_t> order(work.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return work[a] > work[b]; });
    return order;
}

}  // namespace nsocr
