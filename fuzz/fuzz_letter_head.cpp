// FindLetterHead on pages the fuzzer lays out: each input line is a page line, its first four
// bytes its left, top, width and height (in millimetres, tenths of one for the height), the
// rest its text, its words spread evenly over its width. Checks: the head's lines are the page's,
// each once, with their texts; two to nine recipient lines; the block text has five fields and
// no CR, nor a TAB or LF inside a field that is not one of its lines' LFs.
#include "worker/letter_head.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace nsocr::worker;

namespace {

LayoutLine lineOf(const std::string& row, double perMm)
{
    LayoutLine line;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(row[i]); };
    const double left = at(0), top = at(1), width = at(2) + 1.0, height = at(3) / 10.0 + 1;
    line.text = row.substr(4);
    line.size = height * 2.8;
    line.bold = (at(3) & 1) != 0;
    line.box = {left * perMm, top * perMm, (left + width) * perMm, (top + height) * perMm};
    std::size_t words = static_cast<std::size_t>(std::count(line.text.begin(), line.text.end(), ' ')) + 1;
    std::size_t from = 0, k = 0;
    while (from <= line.text.size()) {
        std::size_t end = line.text.find(' ', from);
        if (end == std::string::npos)
            end = line.text.size();
        const double x0 = left + width * double(k) / double(words), x1 = left + width * double(k + 1) / double(words);
        line.words.push_back({line.text.substr(from, end - from), {x0 * perMm, top * perMm, x1 * perMm, (top + height) * perMm}, 90});
        from = end + 1;
        ++k;
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    PageLayout page{595, 842, size % 2 ? 72 / 25.4 : 0, {}};
    const double perMm = 72 / 25.4;
    std::size_t from = 0;
    while (from < input.size()) {
        std::size_t end = input.find('\n', from);
        if (end == std::string::npos)
            end = input.size();
        if (end - from >= 4)
            page.lines.push_back(lineOf(input.substr(from, end - from), perMm));
        from = end + 1;
    }
    const std::optional<LetterHead> head = FindLetterHead(page);
    if (!head)
        return 0;
    if (head->recipient.size() < 2 || head->recipient.size() > 9 || head->lines.size() != head->lineTexts.size())
        std::abort();
    for (std::size_t i = 0; i < head->lines.size(); ++i) {
        if (head->lines[i] >= page.lines.size() ||
            std::count(head->lines.begin(), head->lines.end(), head->lines[i]) != 1)
            std::abort();
    }
    const std::string text = LetterHeadText(*head);
    if (std::count(text.begin(), text.end(), '\t') != 4 || text.find('\r') != std::string::npos)
        std::abort();
    const std::size_t lfs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (lfs != head->recipient.size() - 1 + (head->lineTexts.empty() ? 0 : head->lineTexts.size() - 1))
        std::abort();
    return 0;
}
