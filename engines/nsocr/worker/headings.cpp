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

struct Group {
    std::vector<const LayoutLine*> lines;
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
    std::vector<Group> out;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i;
        while (end < lines.size() && lines[end].block == lines[i].block)
            ++end;
        std::size_t large = i;
        while (large < end && large - i < kMaxLines && lines[large].size >= body * kLarger)
            ++large;
        bool restSmaller = large > i && large < end;
        for (std::size_t k = large; restSmaller && k < end; ++k)
            restSmaller = lines[k].size < body * kLarger;
        for (const std::size_t cut : restSmaller ? std::vector<std::size_t>{i, large} : std::vector<std::size_t>{i}) {
            Group g;
            for (std::size_t k = cut; k < (cut == i && restSmaller ? large : end); ++k)
                g.lines.push_back(&lines[k]);
            out.push_back(std::move(g));
        }
        i = end;
    }
    return out;
}

double groupSize(const Group& g)
{
    double size = 0;
    for (const LayoutLine* l : g.lines)
        size = std::max(size, l->size);
    return size;
}

std::string joined(const Group& g)
{
    std::string text;
    for (const LayoutLine* l : g.lines) {
        if (!text.empty())
            text += "\r\n";
        text += l->text;
    }
    return text;
}

// The level of a group set this much larger than the body, or bold in a body that is not; 0
// for body text. A bold line the size of the text is a heading only when it does not end as a
// sentence does (a paragraph may begin with a bold sentence).
std::uint32_t levelOf(const Group& g, double body, bool bodyIsBold)
{
    const std::string text = joined(g);
    if (g.lines.size() > kMaxLines || chars(text) > kMaxChars || body <= 0)
        return 0;
    const double ratio = groupSize(g) / body;
    if (ratio >= kLevel1)
        return 1;
    if (ratio >= kLevel2)
        return 2;
    if (ratio >= kLarger)
        return 3;
    const bool allBold = std::all_of(g.lines.begin(), g.lines.end(), [](const LayoutLine* l) { return l->bold; });
    const char last = text.empty() ? '\0' : text.back();
    if (allBold && !bodyIsBold && ratio > 1 / kLarger && g.lines.size() == 1 && last != '.' && last != ',' && last != ';')
        return 3;
    return 0;
}

}  // namespace

std::vector<proto::TextBlock> BlocksWithHeadings(const std::vector<LayoutLine>& lines)
{
    const double body = bodySize(lines);
    const bool bodyIsBold = boldBody(lines, body);
    const std::vector<Group> all = groups(lines, body);
    std::vector<std::uint32_t> levels(all.size(), 0);
    for (std::size_t i = 0; i < all.size(); ++i)
        levels[i] = levelOf(all[i], body, bodyIsBold);
    std::vector<proto::TextBlock> blocks;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A heading stands above a paragraph: one with nothing but headings after it on the
        // page (a title page, a line at the foot) is taken as text.
        bool above = false;
        for (std::size_t k = i + 1; k < all.size() && !above; ++k)
            above = levels[k] == 0;
        blocks.push_back({joined(all[i]), above ? levels[i] : 0});
    }
    return blocks;
}

}  // namespace nsocr::worker
