#include "contents_lines.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace nsocr::worker {

// A page number at a contents line's end: digits, or a Roman numeral.
bool PageNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 8 &&
           (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::strchr("ivxlcIVXLC", c) && c; }));
}

std::string WithoutDotLeaders(const std::string& line)
{
    const std::size_t first = line.find('.');
    for (std::size_t start = first; start != std::string::npos; start = line.find('.', start + 1)) {
        std::size_t end = start, dots = 0;
        bool spaced = false;
        while (end < line.size() && (line[end] == '.' || line[end] == ' ')) {
            dots += line[end] == '.';
            spaced = spaced || (line[end] == ' ' && dots > 0 && end + 1 < line.size() && line[end + 1] == '.');
            ++end;
        }
        // Leaders before the page number, or at the line's end where the number stands apart.
        if ((dots >= 4 || (dots >= 3 && spaced)) && (end == line.size() || PageNumber(line.substr(end)))) {
            std::size_t keep = start;
            while (keep > 0 && line[keep - 1] == ' ')
                --keep;
            return end == line.size() ? line.substr(0, keep) : line.substr(0, keep) + ' ' + line.substr(end);
        }
        start = end - 1;
    }
    return line;
}

bool HasDotLeaders(const std::string& line) { return WithoutDotLeaders(line) != line; }

}  // namespace nsocr::worker
