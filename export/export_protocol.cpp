#include "export_protocol.h"

#include <charconv>

namespace audiobook {
namespace {

// Reads a decimal number ending at `end`; advances `input` past the terminator.
bool number(std::string_view& input, char end, long long& value)
{
    const std::size_t stop = input.find(end);
    if (stop == std::string_view::npos || stop == 0)
        return false;
    const auto [ptr, ec] = std::from_chars(input.data(), input.data() + stop, value);
    if (ec != std::errc() || ptr != input.data() + stop || value < 0)
        return false;
    input.remove_prefix(stop + 1);
    return true;
}

}  // namespace

std::string EncodeBlocks(const std::vector<Block>& blocks)
{
    std::string out;
    for (const Block& block : blocks) {
        out += "B " + std::to_string(block.page) + ' ' + std::to_string(block.text.size()) + '\n';
        out += block.text;
    }
    return out;
}

bool DecodeBlocks(std::string_view input, std::vector<Block>& blocks)
{
    blocks.clear();
    while (!input.empty()) {
        if (!input.starts_with("B "))
            return false;
        input.remove_prefix(2);
        long long page = 0;
        long long size = 0;
        if (!number(input, ' ', page) || !number(input, '\n', size) || page < 1 || page > 1'000'000 ||
            std::size_t(size) > input.size())
            return false;
        blocks.push_back({int(page), std::string(input.substr(0, std::size_t(size)))});
        input.remove_prefix(std::size_t(size));
    }
    return true;
}

}  // namespace audiobook
