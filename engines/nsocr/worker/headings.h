// Headings from what a page shows: a short block standing alone above a paragraph, set clearly
// larger than the page's text (or, in a text layer, bold in a text that is not) is a heading;
// its level follows how much larger it is. Plain C++: the recogniser measures its lines'
// heights, the PDF reader its words' font sizes, both give their lines here.
#pragma once

#include "common/protocol.h"

#include <string>
#include <vector>

namespace nsocr::worker {

// A line of text as the page lays it out.
struct LayoutLine {
    std::string text;    // UTF-8
    double size = 0;     // the line's text size: font size, or height of its letters (any unit,
                         // the same for the whole page)
    bool bold = false;   // every word bold (known in a text layer only)
    int block = 0;       // the block the layout put it in; blocks come in reading order
};

// The page's blocks, their lines joined by CR LF, each with its heading level (0 for body
// text). A block whose first line or two are set larger than the rest is split there: the
// layout often joins a heading with the paragraph below it.
std::vector<proto::TextBlock> BlocksWithHeadings(const std::vector<LayoutLine>& lines);

}  // namespace nsocr::worker
