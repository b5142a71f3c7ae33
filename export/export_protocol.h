// What the program and its export helper (bin/pagevox-export) say to each other.
//
// The program writes the blocks to the helper's standard input, each as
//   "B <page> <bytes>\n" followed by <bytes> bytes of UTF-8 text,
// and closes it. The helper answers on its standard output, one line each:
//   "progress <per mille>"   after each block
//   "error <errno> <text>"   the file could not be written (errno 0: another failure)
//   "done"                   the MP3 file is complete, synced and closed
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace audiobook {

struct Block {
    int page = 1;      // 1-based page of the document
    std::string text;  // UTF-8, as read aloud
};

// The numbers of the helper's protocols, in both directions, are read with these two.
// ParseNumber: the whole text is a decimal number in [0, limit] (no sign, no spaces).
bool ParseNumber(std::string_view text, long long limit, long long& value);
// ReadNumber: such a number ends at the first `end`; advances `input` past that terminator.
// On false, `input` and `value` are as they were.
bool ReadNumber(std::string_view& input, char end, long long limit, long long& value);

// One record of the program's input to the helper, in both of its modes:
//   "<tag> <number> ... <bytes>\n" followed by <bytes> bytes of UTF-8 text.
std::string EncodeRecord(char tag, std::initializer_list<long long> numbers, std::string_view text);
// Reads one such record with as many numbers as limits given, each within its limit, and
// advances `input` past it; false for anything else.
bool ReadRecord(std::string_view& input, char tag, std::initializer_list<long long> limits,
                std::vector<long long>& numbers, std::string& text);

std::string EncodeBlocks(const std::vector<Block>& blocks);

// False when the input is not a sequence of well-formed records.
bool DecodeBlocks(std::string_view input, std::vector<Block>& blocks);

// One line of the helper's answer, without its newline.
struct Answer {
    enum class Kind { Progress, Error, Done, Unknown };
    Kind kind = Kind::Unknown;
    int value = 0;     // per mille for Progress, the errno value for Error
    std::string text;  // Error: what failed
};
std::string ProgressLine(int perMille);
std::string ErrorLine(int errnoValue, std::string text);  // line breaks in the text become spaces
std::string DoneLine();
// Unknown for a line that is none of the three, or whose number is malformed.
Answer ParseAnswer(std::string_view line);

}  // namespace audiobook
