#include "export_protocol.h"

#include <charconv>
#include <utility>

namespace audiobook {
namespace {

constexpr long long kMaxBytes = 1'000'000'000;
constexpr long long kMaxPage = 1'000'000;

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

std::string EncodeRecord(char tag, std::initializer_list<long long> numbers, std::string_view text)
{
    std::string out(1, tag);
    for (long long n : numbers)
        out += ' ' + std::to_string(n);
    out += ' ' + std::to_string(text.size()) + '\n';
    out += text;
    return out;
}

bool ReadRecord(std::string_view& input, char tag, std::initializer_list<long long> limits,
                std::vector<long long>& numbers, std::string& text)
{
    if (input.size() < 2 || input[0] != tag || input[1] != ' ')
        return false;
    std::string_view rest = input.substr(2);
    numbers.clear();
    for (long long limit : limits) {
        long long value = 0;
        if (!ReadNumber(rest, ' ', limit, value))
            return false;
        numbers.push_back(value);
    }
    long long size = 0;
    if (!ReadNumber(rest, '\n', kMaxBytes, size) || std::size_t(size) > rest.size())
        return false;
    text.assign(rest.substr(0, std::size_t(size)));
    input = rest.substr(std::size_t(size));
    return true;
}

std::string EncodeBlocks(const std::vector<Block>& blocks)
{
    std::string out;
    for (const Block& block : blocks)
        out += EncodeRecord('B', {block.page}, block.text);
    return out;
}

bool DecodeBlocks(std::string_view input, std::vector<Block>& blocks)
{
    blocks.clear();
    std::vector<long long> numbers;
    std::string text;
    while (!input.empty()) {
        if (!ReadRecord(input, 'B', {kMaxPage}, numbers, text) || numbers[0] < 1)
            return false;
        blocks.push_back({int(numbers[0]), std::move(text)});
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
