// A word the voice speaks: where its sound begins and where it stands in the text.
#pragma once

#include <cstddef>

namespace speech {

struct WordMark {
    std::size_t sample = 0;  // counted from the start of the audio of the text
    int codePoint = 0;       // its first character, 0-based, in code points of the text
    int length = 0;          // in code points
};

}  // namespace speech
