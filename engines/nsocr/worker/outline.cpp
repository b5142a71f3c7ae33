#include "outline.h"

#include "contents_lines.h"

#include <algorithm>
#include <cctype>

namespace nsocr::worker {
namespace {

// Titles and lines compared without case (ASCII), with white space collapsed and the soft
// hyphen left out.
std::string compared(const std::string& text)
{
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xAD) {
            ++i;
            continue;
        }
        if (std::isspace(c)) {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// A section number before a title: "3", "1.2", "4.1.", "A.1", "§ 3", "IV."
bool sectionNumber(const std::string& word)
{
    if (word.empty() || word.size() > 12)
        return false;
    return std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isalnum(c) || c == '.'; }) &&
           std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

// The title without the section number it begins with; empty when it begins with none.
std::string afterNumber(const std::string& text)
{
    const std::size_t space = text.find(' ');
    return space != std::string::npos && sectionNumber(text.substr(0, space)) ? text.substr(space + 1) : std::string();
}

}  // namespace

Outline::Outline(const std::vector<OutlineEntry>& entries)
{
    for (const OutlineEntry& e : entries)
        if (std::string t = compared(e.title); !t.empty())
            entries_.emplace_back(std::move(t), std::clamp(e.depth, 1, 3));
}

int Outline::levelOf(const std::string& line) const
{
    const std::string text = compared(line);
    if (text.empty())
        return 0;
    const std::string unnumbered = afterNumber(text);
    for (const auto& [title, level] : entries_)
        if (title == text || (!unnumbered.empty() && title == unnumbered) || afterNumber(title) == text)
            return level;
    return 0;
}

void Outline::mark(std::vector<LayoutLine>& lines) const
{
    // A table of contents names the titles too: a block with dot leaders holds no heading.
    std::vector<int> contents;
    for (const LayoutLine& line : lines)
        if (HasDotLeaders(line.text))
            contents.push_back(line.block);
    for (LayoutLine& line : lines) {
        const bool inContents = std::find(contents.begin(), contents.end(), line.block) != contents.end();
        line.outline = empty() ? -1 : inContents ? 0 : levelOf(line.text);
    }
}

}  // namespace nsocr::worker
