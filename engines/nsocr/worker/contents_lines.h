// A table of contents' lines: a title, dot leaders and a page number. Plain C++.
#pragma once

#include <string>
#include <vector>

namespace nsocr::worker {

// A page number at a contents line's end: digits, or a Roman numeral.
bool PageNumber(const std::string& text);
// A contents line's dot leaders give way to one space: "Einleitung . . . . 3" is read as
// "Einleitung 3"; leaders that end a line (its page number stands apart) are left out. Three
// dots in a row that end a sentence or stand before more text (an ellipsis) stay.
std::string WithoutDotLeaders(const std::string& line);
// Whether the line has such leaders.
bool HasDotLeaders(const std::string& line);
// Whether rows of titles (`titles`, each with a letter) and the cells beside them (`numbers`) are
// a table of contents set without leaders: every number a page number, rising down the rows.
bool ContentsColumns(const std::vector<std::string>& titles, const std::vector<std::string>& numbers);

}  // namespace nsocr::worker
