// The order in which the lanes of a job over pages it holds in full take them: the page with
// the most work first, so that the last page to start is a short one and no worker waits long
// for another at the end. A page's work is estimated from its ink.
#pragma once

#include <leptonica/allheaders.h>

#include <cstdint>
#include <vector>

namespace nsocr {

// The dark pixels of a copy of the 8-bit grey page reduced four times in each direction:
// roughly how much a page has to be read, found in a few milliseconds.
std::uint64_t inkOf(PIX* grey);

// Page indices by decreasing work; pages of equal work in reading order.
std::vector<std::size_t> mostWorkFirst(const std::vector<std::uint64_t>& work);

}  // namespace nsocr
