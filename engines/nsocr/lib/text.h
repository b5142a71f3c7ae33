// UTF-8 to UTF-16 and the two-call text protocol of the C ABI.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nsocr {

// A block of recognised or read text.
struct Block {
    std::u16string text;  // as its kind has it (NSOCR_BLOCK_* of nsocr.h); text: lines joined by CR LF
    int heading = 0;      // 0: body text; 1 (largest) to 3: a heading of that level
    int kind = 0;         // NSOCR_BLOCK_*
};

// The blocks' texts alone.
std::vector<std::u16string> textsOf(std::vector<Block> blocks);

// Invalid UTF-8 sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view in);

// Two-call protocol: with a null buffer returns the length in characters; otherwise copies
// the text and its terminating zero when MaxLen allows, else writes an empty text (when
// MaxLen > 0) and returns NSOCR_ERROR_BUFFER_TOO_SMALL. A negative MaxLen is invalid.
int copyText(const std::u16string& text, char16_t* buf, int maxLen);

}  // namespace nsocr
