// Whether a PDF page's text layer holds the page's text, or only a part of it (a scanned
// letter with its page number or a "scanned by" line as real text) or nonsense (glyphs of a
// font without a Unicode map): such a page is rendered and recognised as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nsocr::worker {

// True when most of the words read as words: letters (any script's), digits and the usual
// punctuation, and a vowel in every word of three letters or more. Words of punctuation alone
// (dot leaders) count neither way. Control characters, the
// private use area and U+FFFD (a malformed sequence), which unmapped glyphs give, are not.
bool readsAsText(const std::vector<std::string>& words);

struct Box {
    double left, top, right, bottom;  // in the picture's pixels
};

// The share of a grey picture's ink (pixels darker than kInk) that lies under one of the
// boxes, each widened by a third of its height; 1 for a picture without ink.
double inkCovered(const std::uint8_t* pixels, int width, int height, int stride, const std::vector<Box>& boxes);

// Below this share of its ink, a text layer does not hold the page.
inline constexpr double kMinCovered = 0.5;

}  // namespace nsocr::worker
