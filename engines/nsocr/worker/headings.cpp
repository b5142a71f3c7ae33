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

// The layout's blocks, each split after its first line or two where those are set larger than
// every line after them.
std::vector<Group> groups(const std::vector<LayoutLine>& lines, double body)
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

}  // namespace

std::vector<proto::TextBlock> BlocksWithHeadings(const std::vector<LayoutLine>& lines)
{
    std::vector<std::size_t> firstLines;
    return BlocksWithHeadings(lines, firstLines);
}

std::vector<proto::TextBlock> BlocksWithHeadings(const std::vector<LayoutLine>& lines,
                                                 std::vector<std::size_t>& firstLines)
{
    const double body = bodySize(lines);
    const bool bodyIsBold = boldBody(lines, body);
    const std::vector<Group> all = groups(lines, body);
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
