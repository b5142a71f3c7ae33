// IsNumber against a reference: non-empty and only the UTF-16 units '0' to '9'. Digits of
// other scripts (Arabic-Indic, fullwidth) and signs are not numbers.
#include "ClientRoutines.h"
#include "fuzz_qt.h"


namespace {

bool referenceIsNumber(const std::u16string& text)
{
    if (text.empty())
        return false;
    for (char16_t c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // As UTF-16 units, and the same bytes as Latin-1 text, which reaches every byte value.
    const QString wide = fuzzText(data, size);
    FUZZ_CHECK(IsNumber(wide) == referenceIsNumber(wide.toStdU16String()));

    const QString latin1 = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FUZZ_CHECK(IsNumber(latin1) == referenceIsNumber(latin1.toStdU16String()));
    return 0;
}
