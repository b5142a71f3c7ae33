#include "headings.h"

#include <algorithm>
#include <cstddef>

namespace nsocr::worker {
namespace {

// A heading is set at least this much larger than the page's text; from kLevel2 and kLevel1 on
// it is a heading of the second and first level.
constexpr double kLarger = 1.2;
constexpr double kLevel2 = 1.35;
constexpr double kLevel1 = 1.7;
// A heading is short: at most two lines and this many characters.
constexpr std::size_t kMaxLines = 2;
constexpr std::size_t kMaxChars = 90;

// Lines [first, end) of the page: one block as it is read.
struct Group {
    std::size_t first = 0, end = 0;
};

std::size_t chars(const std::string& utf8)
{
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(),
                                                  [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The size most of the page's text is set in: the median over its characters.
double bodySize(const std::vector<LayoutLine>& lines)
{
    std::vector<std::pair<double, std::size_t>> sizes;
    std::size_t total = 0;
    for (const LayoutLine& l : lines) {
        sizes.emplace_back(l.size, chars(l.text));
        total += chars(l.text);
    }
    std::sort(sizes.begin(), sizes.end());
    std::size_t seen = 0;
    for (const auto& [size, n] : sizes)
        if ((seen += n) * 2 >= total)
            return size;
    return 0;
}

// Body text set in bold throughout (a page of bold text has no bold headings).
bool boldBody(const std::vector<LayoutLine>& lines, double body)
{
    std::size_t bold = 0, all = 0;
    for (const LayoutLine& l : lines)
        if (l.size < body * kLarger) {
            all += chars(l.text);
            bold += l.bold ? chars(l.text) : 0;
        }
    return bold * 2 > all;
}

// A bold first line above lines that are not, in a text that is not bold, ends as a heading does
// (not as a sentence or a clause) and leaves room on its line: a heading at the body's size that
// the layout joined with the paragraph below it ("§ 3 Gemeinnützigkeit"). A paragraph whose first
// line happens to be bold throughout runs on to the line's end.
constexpr double kHeadingShare = 0.75;  // of the widest line after it, in characters

bool boldHeadingLine(const std::vector<LayoutLine>& lines, std::size_t first, std::size_t end, bool bodyIsBold)
{
    if (bodyIsBold || end - first < 2 || !lines[first].bold || lines[first].text.empty())
        return false;
    const char last = lines[first].text.back();
    if (last == '.' || last == ',' || last == ';' || last == ':' || last == '-')
        return false;
    std::size_t widest = 0;
    for (std::size_t k = first + 1; k < end; ++k) {
        if (lines[k].bold)
            return false;
        widest = std::max(widest, chars(lines[k].text));
    }
    return static_cast<double>(chars(lines[first].text)) <= kHeadingShare * static_cast<double>(widest);
}

// The layout's blocks, each split after its first line or two where those are set larger than
// every line after them, or after a bold first line that heads the lines after it.
std::vector<Group> groups(const std::vector<LayoutLine>& lines, double body, bool bodyIsBold)
{
    auto large = [&](std::size_t k) { return lines[k].size >= body * kLarger; };
    std::vector<Group> out;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i;
        while (end < lines.size() && lines[end].block == lines[i].block)
            ++end;
        std::size_t cut = i;
        while (cut < end && cut - i < kMaxLines && large(cut))
            ++cut;
        bool restSmaller = cut > i && cut < end;
        for (std::size_t k = cut; restSmaller && k < end; ++k)
            restSmaller = !large(k);
        if (!restSmaller && cut == i && boldHeadingLine(lines, i, end, bodyIsBold)) {
            cut = i + 1;
            restSmaller = true;
        }
        if (restSmaller)
            out.push_back({i, cut});
        out.push_back({restSmaller ? cut : i, end});
        i = end;
    }
    return out;
}

std::string joined(const std::vector<LayoutLine>& lines, const Group& g)
{
    std::string text;
    for (std::size_t k = g.first; k < g.end; ++k) {
        if (!text.empty())
            text += "\r\n";
        text += lines[k].text;
    }
    return text;
}

// The level of a group set this much larger than the body, or bold in a body that is not; 0
// for body text. A bold line the size of the text is a heading only when it does not end as a
// sentence does (a paragraph may begin with a bold sentence).
std::uint32_t levelOf(const std::vector<LayoutLine>& lines, const Group& g, double body, bool bodyIsBold)
{
    const std::size_t count = g.end - g.first;
    const std::string text = joined(lines, g);
    if (count > kMaxLines || chars(text) > kMaxChars || body <= 0)
        return 0;
    double size = 0;
    bool allBold = true;
    for (std::size_t k = g.first; k < g.end; ++k) {
        size = std::max(size, lines[k].size);
        allBold = allBold && lines[k].bold;
    }
    const double ratio = size / body;
    if (ratio >= kLevel1)
        return 1;
    if (ratio >= kLevel2)
        return 2;
    if (ratio >= kLarger)
        return 3;
    const char last = text.empty() ? '\0' : text.back();
    if (allBold && !bodyIsBold && ratio > 1 / kLarger && count == 1 && last != '.' && last != ',' && last != ';')
        return 3;
    return 0;
}

// Headings by the document's outline: every line that carries an entry's title is a block of
// its own at the entry's level; the lines between keep the layout's blocks, as text.
std::vector<proto::TextBlock> blocksByOutline(const std::vector<LayoutLine>& lines, std::vector<std::size_t>& firstLines)
{
    std::vector<proto::TextBlock> blocks;
    firstLines.clear();
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i + 1;
        if (lines[i].outline <= 0)
            while (end < lines.size() && lines[end].block == lines[i].block && lines[end].outline <= 0)
                ++end;
        blocks.push_back({joined(lines, {i, end}), static_cast<std::uint32_t>(std::max(lines[i].outline, 0))});
        firstLines.push_back(i);
        i = end;
    }
    return blocks;
}

}  // namespace

std::vector<proto::TextBlock> BlocksWithHeadings(const std::vector<LayoutLine>& lines)
{
    std::vector<std::size_t> firstLines;
    return BlocksWithHeadings(lines, firstLines);
}

std::vector<proto::TextBlock> BlocksWithHeadings(const std::vector<LayoutLine>& lines,
                                                 std::vector<std::size_t>& firstLines)
{
    if (std::any_of(lines.begin(), lines.end(), [](const LayoutLine& l) { return l.outline >= 0; }))
        return blocksByOutline(lines, firstLines);
    const double body = bodySize(lines);
    const bool bodyIsBold = boldBody(lines, body);
    const std::vector<Group> all = groups(lines, body, bodyIsBold);
    std::vector<proto::TextBlock> blocks(all.size());
    // A heading stands above a paragraph: one with nothing but headings after it on the page
    // (a title page, a line at the foot) is taken as text.
    bool textBelow = false;
    for (std::size_t i = all.size(); i-- > 0;) {
        const std::uint32_t level = levelOf(lines, all[i], body, bodyIsBold);
        blocks[i] = {joined(lines, all[i]), textBelow ? level : 0};
        textBelow = textBelow || level == 0;
    }
    firstLines.clear();
    for (const Group& g : all)
        firstLines.push_back(g.first);
    return blocks;
}

}  // namespace nsocr::worker
