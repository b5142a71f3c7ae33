/*
 * Converts byte encodings to UTF-8 by hand and checks or repairs UTF-8 text. sequenceLength is the
 * single validity rule: ValidUtf8 and IsValidUtf8 walk text with it. AppendUtf8 is the one encoder
 * that the code-page and UTF-16 decoders write through. It turns anything unencodable into U+FFFD,
 * so their output is valid UTF-8.
 */
#include "utf8_text.h"

namespace nsocr::worker {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The length of the valid UTF-8 sequence at `i`, 0 where none starts there.
std::size_t sequenceLength(std::string_view s, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    char32_t cp = 0;
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 up only code
    // points past U+10FFFF, so they start no sequence. Bytes 0x80 to 0xBF are continuation bytes
    // and start none either.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // The whole sequence must fit in what remains. Since i is below s.size(), the subtraction
    // cannot wrap.
    if (s.size() - i < n)
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Rejects what the lead byte alone cannot rule out: E0 80 80 decodes to 0 and is overlong, ED
    // A0 80 gives the surrogate U+D800, and F4 90 80 80 gives U+110000.
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Windows-1252's letters and signs at 0x80..0x9F (0 where it has none).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

}  // namespace

std::string ValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(text, i);
        // Each byte that starts no valid sequence becomes one U+FFFD, and the walk resumes at the
        // next byte. For example, "a" E2 82 gives "a" and two U+FFFD: E2 lacks its third byte, and
        // 82 is a lone continuation byte.
        if (n == 0) {
            AppendUtf8(out, kReplacement);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    // Empty text counts as valid.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t c)
{
    // Code points past U+10FFFF and surrogates have no valid UTF-8 form, so they are written as
    // U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes cover everything up to U+FFFF; for example, U+20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t FromCodePage(std::uint8_t byte, CodePage page)
{
    // Only 0x80 to 0x9F are looked up for Windows-1252; from 0xA0 up its bytes fall through to
    // their own value.
    if (page == CodePage::Windows1252 && byte >= 0x80 && byte < 0xA0)
        return kWindows1252High[byte - 0x80] ? kWindows1252High[byte - 0x80] : kReplacement;
    if (page == CodePage::Latin9) {
        switch (byte) {
        case 0xA4: return 0x20AC;
        case 0xA6: return 0x0160;
        case 0xA8: return 0x0161;
        case 0xB4: return 0x017D;
        case 0xB8: return 0x017E;
        case 0xBC: return 0x0152;
        case 0xBD: return 0x0153;
        case 0xBE: return 0x0178;
        default: break;
        }
    }
    // Every other byte is taken as the code point of the same value, which is how Latin1 is read
    // throughout.
    return byte;
}

std::string DecodeCodePage(std::string_view bytes, CodePage page)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes)
        AppendUtf8(out, FromCodePage(static_cast<std::uint8_t>(c), page));
    return out;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    // An odd last byte is ignored, because each unit needs two bytes.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        // A high surrogate pairs only with a complete low one that follows it. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and both units are consumed. Without a low
        // partner, only the high unit is consumed and the next unit is read on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u);  // an unpaired surrogate becomes U+FFFD there
    }
    return out;
}

}  // namespace nsocr::worker
