#include "export_protocol.h"

#include <charconv>

namespace audiobook {
namespace {

constexpr long long kMaxBytes = 1'000'000'000;

}  // namespace

bool ParseNumber(std::string_view text, long long limit, long long& value)
{
    long long read = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), read);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || read < 0 || read > limit)
        return false;
    value = read;
    return true;
}

bool ReadNumber(std::string_view& input, char end, long long limit, long long& value)
{
    const std::size_t stop = input.find(end);
    if (stop == std::string_view::npos || !ParseNumber(input.substr(0, stop), limit, value))
        return false;
    input.remove_prefix(stop + 1);
    return true;
}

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
        if (!ReadNumber(input, ' ', 1'000'000, page) || page < 1 || !ReadNumber(input, '\n', kMaxBytes, size) ||
            std::size_t(size) > input.size())
            return false;
        blocks.push_back({int(page), std::string(input.substr(0, std::size_t(size)))});
        input.remove_prefix(std::size_t(size));
    }
    return true;
}

std::string ProgressLine(int perMille) { return "progress " + std::to_string(perMille); }

std::string ErrorLine(int errnoValue, std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return "error " + std::to_string(errnoValue) + ' ' + text;
}

std::string DoneLine() { return "done"; }

Answer ParseAnswer(std::string_view line)
{
    Answer answer;
    long long value = 0;
    if (line == DoneLine()) {
        answer.kind = Answer::Kind::Done;
    } else if (line.starts_with("progress ")) {
        if (ParseNumber(line.substr(9), 1000, value)) {
            answer.kind = Answer::Kind::Progress;
            answer.value = int(value);
        }
    } else if (line.starts_with("error ")) {
        std::string_view input = line.substr(6);
        if (ReadNumber(input, ' ', 100'000, value)) {
            answer.kind = Answer::Kind::Error;
            answer.value = int(value);
            answer.text = std::string(input);
        }
    }
    return answer;
}

}  // namespace audiobook
