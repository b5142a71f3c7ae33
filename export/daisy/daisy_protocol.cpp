#include "daisy_protocol.h"

#include "export_protocol.h"

namespace daisy {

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
        using audiobook::ReadNumber;
        if (!ReadNumber(input, ' ', 100'000'000, block) || !ReadNumber(input, ' ', 1'000'000, page) || page < 1 ||
            !ReadNumber(input, ' ', 3, heading) || !ReadNumber(input, '\n', 1'000'000'000, size) ||
            std::size_t(size) > input.size())
            return false;
        sentences.push_back({std::string(input.substr(0, std::size_t(size))), int(page), int(block), int(heading)});
        input.remove_prefix(std::size_t(size));
    }
    return true;
}

}  // namespace daisy
