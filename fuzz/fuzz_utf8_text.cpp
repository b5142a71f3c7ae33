// Recognised text crosses from the worker as UTF-8 and is handed out as UTF-16. Valid
// UTF-8 must come out exactly as Qt's decoder gives it; any input gives well-formed UTF-16
// (no lone surrogate), never more units than bytes, and the text protocol copies it whole.
#include "fuzz_qt.h"
#include "nsocr.h"
#include "text.h"

#include <QStringDecoder>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = nsocr::utf8ToUtf16(bytes);

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString qt = utf8(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(size)));
    if (!utf8.hasError())
        FUZZ_CHECK(text == qt.toStdU16String());

    FUZZ_CHECK(text.size() <= size);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
            ++i;
        } else {
            FUZZ_CHECK(c < 0xDC00 || c > 0xDFFF);
        }
    }

    const int length = nsocr::copyText(text, nullptr, 0);
    FUZZ_CHECK(length == static_cast<int>(text.size()));
    std::vector<char16_t> buffer(text.size() + 1, u'x');
    FUZZ_CHECK(nsocr::copyText(text, buffer.data(), length + 1) == length);
    FUZZ_CHECK(std::u16string(buffer.data(), text.size()) == text && buffer.back() == 0);
    if (length > 0)
        FUZZ_CHECK(nsocr::copyText(text, buffer.data(), length) == NSOCR_ERROR_BUFFER_TOO_SMALL && buffer[0] == 0);
    return 0;
}
