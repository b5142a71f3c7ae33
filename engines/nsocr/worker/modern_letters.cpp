#include "modern_letters.h"

#include <array>

namespace nsocr::worker {
namespace {

struct Spelling {
    std::string_view old;     // UTF-8 of one code point
    std::string_view modern;
};

constexpr std::array<Spelling, 10> kSpellings{{
    {"\u017F", "s"},    // long s
    {"\uFB00", "ff"},
    {"\uFB01", "fi"},
    {"\uFB02", "fl"},
    {"\uFB03", "ffi"},
    {"\uFB04", "ffl"},
    {"\uFB05", "st"},   // long s with t
    {"\uFB06", "st"},
    {"\uA75B", "r"},    // r rotunda
    {"\uA75A", "R"},
}};

}  // namespace

std::string ModernLetters(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        bool replaced = false;
        // Every old letter is two or three bytes long and begins with a byte above 0xC3.
        if (static_cast<unsigned char>(utf8[i]) > 0xC3) {
            for (const Spelling& s : kSpellings)
                if (utf8.substr(i, s.old.size()) == s.old) {
                    out += s.modern;
                    i += s.old.size();
                    replaced = true;
                    break;
                }
        }
        if (!replaced)
            out += utf8[i++];
    }
    return out;
}

}  // namespace nsocr::worker
