#include "text.h"

#include "nsocr.h"

#include <algorithm>

namespace nsocr {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`, advancing it; kReplacement for a broken sequence.
char32_t decodeOne(std::string_view in, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(in[i++]);
    if (b0 < 0x80)
        return b0;
    int extra;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
    else return kReplacement;
    for (int k = 0; k < extra; ++k) {
        if (i >= in.size() || (static_cast<unsigned char>(in[i]) & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (static_cast<unsigned char>(in[i++]) & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    return cp;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const char32_t cp = decodeOne(in, i);
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

int copyText(const std::u16string& text, char16_t* buf, int maxLen)
{
    const int len = static_cast<int>(std::min<std::size_t>(text.size(), NSOCR_ERROR_FIRST - 1));
    if (!buf)
        return len;
    if (maxLen <= 0)
        return maxLen == 0 ? NSOCR_ERROR_BUFFER_TOO_SMALL : NSOCR_ERROR_INVALID_PARAMETER;
    if (maxLen < len + 1) {
        buf[0] = 0;
        return NSOCR_ERROR_BUFFER_TOO_SMALL;
    }
    std::copy_n(text.data(), len, buf);
    buf[len] = 0;
    return len;
}

std::vector<std::u16string> textsOf(std::vector<Block> blocks)
{
    std::vector<std::u16string> texts;
    texts.reserve(blocks.size());
    for (Block& b : blocks)
        texts.push_back(std::move(b.text));
    return texts;
}

}  // namespace nsocr
