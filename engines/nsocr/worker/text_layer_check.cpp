/*
 * Judges whether a PDF page's text layer can stand for the page in two separate ways. readsAsText
 * weighs the layer's words by their characters. inkCovered measures how much of a rendered grey
 * picture's dark pixels lie near the layer's word boxes. Both are stateless and may be called in
 * either order; kMinCovered is the bar for the second.
 */
#include "text_layer_check.h"

#include "lib/text.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace nsocr::worker {
namespace {

// Grey values below this count as ink; 192 and up counts as paper.
constexpr std::uint8_t kInk = 192;

bool isLetter(char16_t c)
{
    // Basic and accented Latin, Greek and Cyrillic; two non-letter signs inside the accented Latin
    // range are left out.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||  // Latin with accents
           (c >= 0x370 && c <= 0x52F) ||                            // Greek, Cyrillic
           c == 0x1E9E;                                             // capital sharp s
}

bool isVowel(char16_t c)
{
    // Accented Latin letters count as vowels: most are, and a word of them is not nonsense.
    return std::u16string_view(u"aeiouyAEIOUY").find(c) != std::u16string_view::npos || (c >= 0xC0 && c <= 0x52F);
}

bool isPunctuation(char16_t c)
{
    return std::u16string_view(u".,;:!?-–—'\"()[]/%§&+*=@#€$°„“”‚‘’«»…").find(c) != std::u16string_view::npos;
}

// A character that is neither a letter, a digit nor a listed mark rejects the word at once.
// Otherwise the word needs a letter or digit, and three letters or more need a vowel: "Nr." and
// "42" pass, "xkcd" fails.
bool readsAsWord(const std::string& word)
{
    int letters = 0;
    bool vowel = false;
    bool alnum = false;
    for (const char16_t c : utf8ToUtf16(word)) {
        if (isLetter(c)) {
            ++letters;
            vowel = vowel || isVowel(c);
            alnum = true;
        } else if (c >= u'0' && c <= u'9') {
            alnum = true;
        } else if (!isPunctuation(c)) {
            return false;
        }
    }
    return alnum && (letters < 3 || vowel);
}

// Marks alone: a contents line's dot leaders, a dash, a bullet of punctuation.
bool marksOnly(const std::string& word)
{
    const std::u16string text = utf8ToUtf16(word);
    return !text.empty() && std::all_of(text.begin(), text.end(), isPunctuation);
}

}  // namespace

// Words of marks alone are no evidence either way: a table of contents is mostly dot leaders.
bool readsAsText(const std::vector<std::string>& words)
{
    const auto marks = std::count_if(words.begin(), words.end(), marksOnly);
    const auto good = std::count_if(words.begin(), words.end(), readsAsWord);
    // Ten words, six of them dot leaders and three real: judged is 4, and 6 > 4 makes it text.
    // Words of marks alone are text; an empty list is not.
    const std::size_t judged = words.size() - static_cast<std::size_t>(marks);
    return judged == 0 ? !words.empty() : 2 * static_cast<std::size_t>(good) > judged;
}

double inkCovered(const std::uint8_t* pixels, int width, int height, int stride, const std::vector<Box>& boxes)
{
    // One byte per pixel with rows width bytes long, while the picture's own rows lie stride bytes
    // apart.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (const Box& b : boxes) {
        // A box 30 pixels high grows by 10 on every side, then is clipped to the picture; a box
        // clipped to nothing marks no pixel.
        const double grow = (b.bottom - b.top) / 3;
        const int x0 = std::clamp(static_cast<int>(std::floor(b.left - grow)), 0, width);
        const int x1 = std::clamp(static_cast<int>(std::ceil(b.right + grow)), 0, width);
        const int y0 = std::clamp(static_cast<int>(std::floor(b.top - grow)), 0, height);
        const int y1 = std::clamp(static_cast<int>(std::ceil(b.bottom + grow)), 0, height);
        for (int y = y0; y < y1; ++y)
            std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(y) * width + x0, std::max(0, x1 - x0), 1);
    }
    long ink = 0, covered = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<std::ptrdiff_t>(y) * stride + x] < kInk) {
                ++ink;
                covered += mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            }
    return ink == 0 ? 1.0 : double(covered) / double(ink);
}

}  // namespace nsocr::worker
