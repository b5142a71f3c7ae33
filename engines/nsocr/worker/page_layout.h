// A page's words and lines where they stand, as its text layer or recognition found them: what
// the page's structure (headings, tables, a letter's head) is found from. Plain C++.
#pragma once

#include "text_layer_check.h"

#include <string>
#include <vector>

namespace nsocr::worker {

struct PageWord {
    std::string text;          // UTF-8
    Box box{};                 // in the page's units (see PageLayout)
    float confidence = 100;    // recognition's confidence, 0..100 (100 in a text layer)
};

// A line of text as the page lays it out.
struct LayoutLine {
    std::string text;    // UTF-8, its words parted by single spaces
    double size = 0;     // the line's text size: font size, or height of its letters (any unit,
                         // the same for the whole page)
    bool bold = false;   // every word bold (known in a text layer only)
    int block = 0;       // the block the layout put it in; blocks come in reading order
    Box box{};           // where it stands; all zero where unknown
    std::vector<PageWord> words;  // its words; empty where unknown
    int outline = -1;    // its heading level by the document's outline (0: text); -1: the
                         // document has none, its sizes decide
};

// A page's lines in reading order. Boxes are in points for a text layer, in pixels for a
// recognised page; `perMm` tells how many units make a millimetre (0: unknown).
struct PageLayout {
    double width = 0, height = 0;
    double perMm = 0;
    std::vector<LayoutLine> lines;
};

}  // namespace nsocr::worker
