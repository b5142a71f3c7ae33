#include "daisy_protocol.h"

#include "export_protocol.h"

namespace daisy {

std::string EncodeSentences(const std::vector<Sentence>& sentences)
{
    std::string out;
    for (const Sentence& s : sentences)
        out += audiobook::EncodeRecord('S', {s.block, s.page, s.heading}, s.text);
    return out;
}

bool DecodeSentences(std::string_view input, std::vector<Sentence>& sentences)
{
    sentences.clear();
    std::vector<long long> numbers;  // block, page, heading
    std::string text;
    while (!input.empty()) {
        if (!audiobook::ReadRecord(input, 'S', {100'000'000, 1'000'000, 3}, numbers, text) || numbers[1] < 1)
            return false;
        sentences.push_back({std::move(text), int(numbers[1]), int(numbers[0]), int(numbers[2])});
    }
    return true;
}

}  // namespace daisy
