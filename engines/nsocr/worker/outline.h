// Headings from a document's outline (a PDF's bookmarks): where a file names its headings, a
// page's lines that carry an outline entry's title are its headings, at the entry's depth, and
// no other line is one, whatever its size. Plain C++.
#pragma once

#include "page_layout.h"

#include <string>
#include <vector>

namespace nsocr::worker {

struct OutlineEntry {
    std::string title;  // UTF-8, as the file gives it
    int depth = 1;      // 1 for a top-level entry
};

class Outline {
public:
    Outline() = default;
    explicit Outline(const std::vector<OutlineEntry>& entries);

    bool empty() const { return entries_.empty(); }
    // The heading level (1 to 3; deeper entries are 3) of a line that shows an entry's title,
    // with or without the section number the entry or the line leaves out ("1.2 Vorgeschichte"
    // for the entry "Vorgeschichte" and the other way round); 0 for any other line.
    int levelOf(const std::string& line) const;
    // Sets every line's `outline` level: the outline decides the page's headings. A layout block
    // with dot leaders is a table of contents: it holds none.
    void mark(std::vector<LayoutLine>& lines) const;

private:
    std::vector<std::pair<std::string, int>> entries_;  // compared form, level
};

}  // namespace nsocr::worker
