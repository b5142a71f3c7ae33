#include "daisy_protocol.h"

#include <charconv>

namespace daisy {
namespace {

// Reads a decimal number ending at `end`, within [0, limit]; advances past the terminator.
bool number(std::string_view& input, char end, long long limit, long long& value)
{
    const std::size_t stop = input.find(end);
    if (stop == std::string_view::npos || stop == 0)
        return false;
    const auto [ptr, ec] = std::from_chars(input.data(), input.data() + stop, value);
    if (ec != std::errc() || ptr != input.data() + stop || value < 0 || value > limit)
        return false;
    input.remove_prefix(stop + 1);
    return true;
}

}  // namespace

std::string EncodeSentences(const std::vector<Sentence>& sentences)
{
    std::string out;
    for (const Sentence& s : sentences) {
        out += "S " + std::to_string(s.block) + ' ' + std::to_string(s.page) + ' ' + std::to_string(s.heading) + ' ' +
               std::to_string(s.text.size()) + '\n';
        out += s.text;
    }
    return out;
}

bool DecodeSentences(std::string_view input, std::vector<Sentence>& sentences)
{
    sentences.clear();
    while (!input.empty()) {
        if (!input.starts_with("S "))
            return false;
        input.remove_prefix(2);
        long long block = 0, page = 0, heading = 0, size = 0;
        if (!number(input, ' ', 100'000'000, block) || !number(input, ' ', 1'000'000, page) || page < 1 ||
            !number(input, ' ', 3, heading) || !number(input, '\n', 1'000'000'000, size) ||
            std::size_t(size) > input.size())
            return false;
        sentences.push_back({std::string(input.substr(0, std::size_t(size))), int(page), int(block), int(heading)});
        input.remove_prefix(std::size_t(size));
    }
    return true;
}

}  // namespace daisy
