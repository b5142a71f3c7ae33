// SANE device strings (vendor, model: untrusted bytes from any backend) into the engine's
// list of scanner names. Qt's UTF-8 decoder is the oracle for decodeSaneString; the joined
// list splits back into exactly one non-empty entry per device, none holding a comma or a
// control character.
#include "fuzz_qt.h"
#include "scanner_names.h"

#include <QStringDecoder>

#include <string>
#include <utility>
#include <vector>

namespace {

std::u16string oracle(const std::string& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text.toStdU16String();
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdU16String();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Strings are separated by zero bytes (SANE strings end at one); pairs make devices.
    std::vector<std::string> strings(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            strings.emplace_back();
        else
            strings.back().push_back(static_cast<char>(data[i]));
    }
    for (const std::string& s : strings)
        FUZZ_CHECK(nsocr::decodeSaneString(s) == oracle(s));

    std::vector<std::pair<std::string, std::string>> devices;
    for (std::size_t i = 0; i + 1 < strings.size(); i += 2)
        devices.emplace_back(strings[i], strings[i + 1]);
    const std::u16string names = nsocr::joinScannerNames(devices);

    std::vector<std::u16string> entries(1);
    for (char16_t c : names) {
        if (c == u',')
            entries.emplace_back();
        else
            entries.back().push_back(c);
    }
    if (devices.empty()) {
        FUZZ_CHECK(names.empty());
        return 0;
    }
    FUZZ_CHECK(entries.size() == devices.size());
    for (const std::u16string& entry : entries) {
        FUZZ_CHECK(!entry.empty());
        for (char16_t c : entry)
            FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    }
    return 0;
}
