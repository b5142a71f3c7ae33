#include "transfer_code.h"

#include "lib/page.h"
#include "utf8_text.h"

#include <zbar.h>

#include <iconv.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace nsocr::worker {
namespace {

struct ScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* s) const noexcept { zbar::zbar_image_scanner_destroy(s); }
};
struct ImageDeleter {
    void operator()(zbar::zbar_image_t* i) const noexcept { zbar::zbar_image_destroy(i); }
};
using ScannerPtr = std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter>;
using ImagePtr = std::unique_ptr<zbar::zbar_image_t, ImageDeleter>;

// iconv descriptors held open: a module in use is never unloaded.
class HeldConverters {
public:
    HeldConverters()
    {
        // What zbar opens for every decoded code, and for a code's ECI header
        // ("ISO8859-1" to "ISO8859-16", there is no 12th; "CP437").
        for (const char* from : {"UTF-8", "ISO8859-1", "SJIS", "BIG-5", "CP437"})
            hold(from);
        for (int part = 2; part <= 16; ++part)
            if (part != 12)
                hold(("ISO8859-" + std::to_string(part)).c_str());
    }
    ~HeldConverters()
    {
        for (iconv_t cd : held_)
            iconv_close(cd);
    }
    HeldConverters(const HeldConverters&) = delete;
    HeldConverters& operator=(const HeldConverters&) = delete;

private:
    void hold(const char* from)
    {
        const iconv_t cd = iconv_open("UTF-8", from);
        if (cd != reinterpret_cast<iconv_t>(-1))
            held_.push_back(cd);
    }
    std::vector<iconv_t> held_;
};

// The character set field: the third line's only character, '1' to '8'; 0 for anything else.
int charsetField(std::string_view raw)
{
    for (int skip = 0; skip < 2; ++skip) {
        const std::size_t lf = raw.find('\n');
        if (lf == std::string_view::npos)
            return 0;
        raw.remove_prefix(lf + 1);
    }
    std::string_view line = raw.substr(0, raw.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line.size() == 1 && line[0] >= '1' && line[0] <= '8' ? line[0] - '0' : 0;
}

// LF for CR LF (CRs before an LF dropped), no line break at the end.
std::string withLineFeeds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        while (c == '\n' && !out.empty() && out.back() == '\r')
            out.pop_back();
        out += c;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The page as zbar's 8-bit grey ("Y800"): one byte a pixel, rows without padding.
std::vector<std::uint8_t> greyBytes(PIX* page, l_int32& width, l_int32& height)
{
    PixPtr grey(pixGetDepth(page) == 8 && !pixGetColormap(page) ? pixClone(page) : pixConvertTo8(page, 0));
    if (!grey)
        return {};
    width = pixGetWidth(grey.get());
    height = pixGetHeight(grey.get());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const l_int32 wpl = pixGetWpl(grey.get());
    const l_uint32* data = pixGetData(grey.get());
    for (l_int32 y = 0; y < height; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (l_int32 x = 0; x < width; ++x)
            row[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
    }
    return bytes;
}

}  // namespace

std::optional<std::string> DecodeTransferBytes(std::string_view raw)
{
    // 331 bytes in the code's own set; UTF-8 made of one-byte text by zbar takes up to twice
    // as many (ISO-8859-15's euro sign three times).
    const int charset = charsetField(raw);
    if (charset == 0 || raw.size() > kMaxEpcPayload * 3 || (charset == 1 && raw.size() > kMaxEpcPayload))
        return std::nullopt;
    if (IsValidUtf8(raw))
        return withLineFeeds(raw);
    if (raw.size() > kMaxEpcPayload || (charset != 2 && charset != 8))
        return std::nullopt;
    return withLineFeeds(DecodeCodePage(raw, charset == 8 ? CodePage::Latin9 : CodePage::Latin1));
}

std::optional<std::string> FindTransferCode(PIX* page)
{
    if (!page)
        return std::nullopt;
    l_int32 width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = greyBytes(page, width, height);
    if (pixels.empty())
        return std::nullopt;

    ScannerPtr scanner(zbar::zbar_image_scanner_create());
    if (!scanner)
        return std::nullopt;
    // QR codes only, their bytes as they are: the EPC payload names its own character set.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);

    ImagePtr image(zbar::zbar_image_create());  // released before the scanner whose symbols it holds
    if (!image)
        return std::nullopt;
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    zbar::zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);  // pixels outlive it
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0)
        return std::nullopt;
    for (auto* s = zbar::zbar_image_first_symbol(image.get()); s; s = zbar::zbar_symbol_next(s)) {
        if (zbar::zbar_symbol_get_type(s) != zbar::ZBAR_QRCODE || !zbar::zbar_symbol_get_data(s))
            continue;
        const std::string_view raw(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s));
        if (std::optional<std::string> text = DecodeTransferBytes(raw); text && IsEpcPayload(*text))
            return text;
    }
    return std::nullopt;
}

void PrepareTransferCodeScan()
{
    static const HeldConverters converters;
}

}  // namespace nsocr::worker
