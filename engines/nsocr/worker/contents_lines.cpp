/*
 * Recognises table-of-contents lines. WithoutDotLeaders drops leader runs that stand before a page
 * number or at a line's end, and ContentsColumns checks that leaderless rows pair titles with
 * rising page numbers; both rely on PageNumber.
 */
#include "contents_lines.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace nsocr::worker {

// A page number at a contents line's end: digits, or a Roman numeral.
bool PageNumber(const std::string& text)
{
    // Eight characters at most, all digits or all Roman letters in either case; the && c keeps
    // strchr from matching the terminating zero.
    return !text.empty() && text.size() <= 8 &&
           (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::strchr("ivxlcIVXLC", c) && c; }));
}

std::string WithoutDotLeaders(const std::string& line)
{
    const std::size_t first = line.find('.');
    for (std::size_t start = first; start != std::string::npos; start = line.find('.', start + 1)) {
        // In "Einleitung . . . . 3" the run from the first dot holds four dots and stops at "3", a
        // page number, so the result is "Einleitung 3". "Ende..." has three unspaced dots and
        // stays as it is.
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
        // The next search starts at end, past this run.
        start = end - 1;
    }
    return line;
}

bool HasDotLeaders(const std::string& line) { return WithoutDotLeaders(line) != line; }

bool ContentsColumns(const std::vector<std::string>& titles, const std::vector<std::string>& numbers)
{
    if (numbers.size() < 2 || titles.size() != numbers.size())
        return false;
    long last = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!PageNumber(numbers[i]) ||
            std::none_of(titles[i].begin(), titles[i].end(), [](unsigned char c) { return std::isalpha(c) || c >= 0x80; }))
            return false;
        // Roman numerals skip the order check. Arabic ones must not fall: 3, 5, 5 passes and 10, 4
        // does not.
        if (std::isdigit(static_cast<unsigned char>(numbers[i][0]))) {
            const long page = std::stol(numbers[i]);
            if (page < last)
                return false;
            last = page;
        }
    }
    return true;
}

}  // namespace nsocr::worker
