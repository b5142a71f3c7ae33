#include "flow_formats.h"
#include "utf8_text.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace nsocr::worker {
namespace {

struct DetectorFree {
    void operator()(uchardet_t d) const noexcept { uchardet_delete(d); }
};

std::string upper(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// The code page a charset name stands for; Windows-1252 for any other (a superset of
// ISO-8859-1's printable letters, as browsers read it).
CodePage codePage(const std::string& name)
{
    if (name == "ISO-8859-15" || name == "LATIN-9" || name == "LATIN9")
        return CodePage::Latin9;
    if (name == "ISO-8859-1" || name == "LATIN1" || name == "LATIN-1" || name == "ISO_8859-1")
        return CodePage::Latin1;
    return CodePage::Windows1252;
}

std::string guessed(std::string_view bytes)
{
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, DetectorFree> detector(uchardet_new());
    if (!detector)
        return {};
    // A sample is enough to tell the code page; the whole of a long text only costs time.
    const std::size_t sample = std::min<std::size_t>(bytes.size(), 256 * 1024);
    if (uchardet_handle_data(detector.get(), bytes.data(), sample) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name ? upper(name) : std::string();
}

}  // namespace

std::string TextToUtf8(std::string_view bytes, std::string_view declared)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return ValidUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return DecodeUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return DecodeUtf16(bytes.substr(2), true);
    const std::string name = upper(declared);
    if (name == "UTF-8" || name == "UTF8" || (name.empty() && IsValidUtf8(bytes)))
        return ValidUtf8(bytes);
    if (name == "UTF-16LE" || name == "UTF-16")
        return DecodeUtf16(bytes, false);
    if (name == "UTF-16BE")
        return DecodeUtf16(bytes, true);
    return DecodeCodePage(bytes, codePage(name.empty() ? guessed(bytes) : name));
}

}  // namespace nsocr::worker
