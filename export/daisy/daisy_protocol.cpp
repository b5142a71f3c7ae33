#include "daisy_protocol.h"

#include "export_protocol.h"

namespace daisy {

namespace {

std::string JoinCells(const std::vector<std::string>& cells)
{
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i)
        out += (i ? "\t" : "") + cells[i];
    return out;
}

std::vector<std::string> SplitCells(const std::string& text)
{
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t tab; (tab = text.find('\t', from)) != std::string::npos; from = tab + 1)
        cells.push_back(text.substr(from, tab - from));
    cells.push_back(text.substr(from));
    return cells;
}

}  // namespace

std::string EncodeSentences(const std::vector<Sentence>& sentences)
{
    std::string out;
    for (const Sentence& s : sentences) {
        out += audiobook::EncodeRecord('S', {s.block, s.page, s.heading}, s.text);
        if (!s.cells.empty())  // a table's row: its cells follow, parted by TAB
            out += audiobook::EncodeRecord('C', {s.headerRow ? 1 : 0}, JoinCells(s.cells));
    }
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
        sentences.push_back({std::move(text), int(numbers[1]), int(numbers[0]), int(numbers[2]), {}, false});
        if (!input.empty() && input[0] == 'C') {
            if (!audiobook::ReadRecord(input, 'C', {1}, numbers, text))
                return false;
            sentences.back().cells = SplitCells(text);
            sentences.back().headerRow = numbers[0] == 1;
        }
    }
    return true;
}

}  // namespace daisy
