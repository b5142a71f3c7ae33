#include "scanner_names.h"

namespace nsocr {

namespace {

// Length of the UTF-8 sequence that starts with this byte, 0 if it can't start one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes one sequence at bytes[i]; false if it is not valid UTF-8 (overlong forms,
// surrogates and code points beyond U+10FFFF included).
bool decodeOne(std::string_view bytes, size_t& i, char32_t& cp)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int len = sequenceLength(lead);
    if (len == 0 || i + len > bytes.size()) return false;
    if (len == 1) {
        cp = lead;
        ++i;
        return true;
    }
    cp = lead & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(bytes[i + k]);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
    return true;
}

bool decodeUtf8(std::string_view bytes, std::u16string& out)
{
    out.clear();
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        if (!decodeOne(bytes, i, cp)) return false;
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    return true;
}

std::u16string oneName(const std::string& vendor, const std::string& model)
{
    std::u16string name = decodeSaneString(vendor);
    const std::u16string m = decodeSaneString(model);
    if (!name.empty() && !m.empty()) name += u' ';
    name += m;
    for (char16_t& c : name)
        if (c == u',' || c < 0x20 || c == 0x7F) c = u' ';
    if (name.empty()) name = u"Scanner";
    return name;
}

}  // namespace

std::u16string decodeSaneString(std::string_view bytes)
{
    std::u16string out;
    if (decodeUtf8(bytes, out)) return out;
    out.clear();
    for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
    return out;
}

std::u16string joinScannerNames(const std::vector<std::pair<std::string, std::string>>& vendorModel)
{
    std::u16string names;
    for (size_t i = 0; i < vendorModel.size(); ++i) {
        if (i > 0) names += u',';
        names += oneName(vendorModel[i].first, vendorModel[i].second);
    }
    return names;
}

}  // namespace nsocr
