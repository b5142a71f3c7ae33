// Ink a page's recognition left unread: rows of letter-sized marks that no recognised word
// covers (a line the automatic layout dropped), and pictures (large marks dense with ink).
// Plain C++ over Leptonica; everything in the page's pixels.
#pragma once

#include "text_layer_check.h"

#include <leptonica/allheaders.h>

#include <vector>

namespace nsocr::worker {

struct UnreadInk {
    std::vector<Box> lines;     // text lines no word covers, top to bottom, a little widened
    std::vector<Box> pictures;  // large marks dense with ink (photos), and clusters of marks that
                                // make no text (line drawings), top to bottom
    std::vector<Box> codes;     // codes of square modules (QR codes): no pictures
    double perMm = 0;           // the page's scale as judged: pixels a millimetre
};

// The page's ink against the boxes of the words recognised on it. Letter-sized marks (by the
// page's resolution, 300 dpi where it has none; by its words' height where the two disagree
// far) under no word box (each widened a little) and not inside a picture are grouped into
// lines. Lines of dots only (leaders), of fewer than three letters and rows of marks not
// standing on one baseline (a drawing) are dropped, and so are rules, frames and pictures (too
// large for a letter). A frame's contents are kept.
UnreadInk FindUnreadInk(PIX* page, const std::vector<Box>& wordBoxes);

// FindUnreadInk's text lines only.
std::vector<Box> UncoveredTextRegions(PIX* page, const std::vector<Box>& wordBoxes);

}  // namespace nsocr::worker
