#include "layer_merge.h"

#include <set>
#include <string_view>

namespace nsocr {
namespace {

bool isWordChar(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= 0xC0 && c <= 0x52F && c != 0xD7 && c != 0xF7);
}

char16_t folded(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    return c;
}

std::vector<std::u16string> wordsOf(std::u16string_view text)
{
    std::vector<std::u16string> words;
    std::u16string word;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && isWordChar(text[i])) {
            word.push_back(folded(text[i]));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    return words;
}

std::vector<std::u16string_view> linesOf(std::u16string_view block)
{
    std::vector<std::u16string_view> lines;
    while (!block.empty()) {
        const std::size_t end = block.find_first_of(u"\r\n");
        const std::u16string_view line = block.substr(0, end);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::u16string_view::npos)
            break;
        block.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::vector<std::u16string> layerLinesNotRecognised(const std::vector<std::u16string>& recognised,
                                                    const std::vector<std::u16string>& layer)
{
    std::set<std::u16string> known;
    for (const std::u16string& block : recognised)
        for (std::u16string& w : wordsOf(block))
            known.insert(std::move(w));
    std::vector<std::u16string> kept;
    for (const std::u16string& block : layer) {
        std::u16string keptBlock;
        for (const std::u16string_view line : linesOf(block)) {
            const std::vector<std::u16string> words = wordsOf(line);
            std::size_t held = 0;
            for (const std::u16string& w : words)
                held += known.count(w);
            if (words.empty() || 2 * held > words.size())
                continue;
            if (!keptBlock.empty())
                keptBlock += u"\r\n";
            keptBlock += line;
        }
        if (!keptBlock.empty())
            kept.push_back(std::move(keptBlock));
    }
    return kept;
}

}  // namespace nsocr
