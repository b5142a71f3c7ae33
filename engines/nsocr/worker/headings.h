// Headings from what a page shows: a short block standing alone above a paragraph, set clearly
// larger than the page's text (or, in a text layer, bold in a text that is not) is a heading;
// its level follows how much larger it is. Plain C++: the recogniser measures its lines'
// heights, the PDF reader its words' font sizes, both give their lines here.
#pragma once

#include "common/protocol.h"
#include "page_layout.h"

#include <cstddef>
#include <string>
#include <vector>

namespace nsocr::worker {

// The page's blocks, their lines joined by CR LF, each with its heading level (0 for body
// text). A block whose first line or two are set larger than the rest is split there: the
// layout often joins a heading with the paragraph below it. Lines marked by the document's
// outline (LayoutLine::outline) decide alone: those with a level are the headings.
std::vector<proto::TextBlock> BlocksWithHeadings(const std::vector<LayoutLine>& lines);
// As above; `firstLines` gets each block's first line (an index into `lines`).
std::vector<proto::TextBlock> BlocksWithHeadings(const std::vector<LayoutLine>& lines,
                                                 std::vector<std::size_t>& firstLines);

}  // namespace nsocr::worker
