// Ruled lines on a recognised page (a table's grid, a line under a heading), found with
// Leptonica's morphology: what stays of the page's ink after an opening with a long horizontal
// or vertical line is a ruling.
#pragma once

#include "tables.h"

#include <leptonica/allheaders.h>

#include <vector>

namespace nsocr::worker {

// The page's rulings, in its pixels: straight runs of ink at least kMinRulingMm long and at
// most kMaxRulingMm thick, at the page's resolution (300 dpi where it has none).
std::vector<Ruling> FindRulings(PIX* page);

inline constexpr double kMinRulingMm = 10;
inline constexpr double kMaxRulingMm = 1.5;

}  // namespace nsocr::worker
