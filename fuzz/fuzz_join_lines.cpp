// JoinLines: the result equals replacing each CR LF pair, left to right, by one space; it
// holds no CR LF pair ("\r\r\n\n" becomes "\r \n"); it is shorter by the number of pairs,
// and every CR, LF and space is accounted for.
#include "fuzz_qt.h"
#include "scan_text.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    const QString joined = JoinLines(text);

    // Reference: a plain scan of the UTF-16 units.
    std::u16string expected;
    const std::u16string in = text.toStdU16String();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') {
            expected += u' ';
            ++i;
        } else {
            expected += in[i];
        }
    }
    FUZZ_CHECK(joined.toStdU16String() == expected);

    const QString crlf = QStringLiteral("\r\n");
    FUZZ_CHECK(!joined.contains(crlf));
    const qsizetype pairs = text.count(crlf);
    FUZZ_CHECK(joined.size() == text.size() - pairs);
    FUZZ_CHECK(joined.count(QLatin1Char(' ')) == text.count(QLatin1Char(' ')) + pairs);
    FUZZ_CHECK(joined.count(QLatin1Char('\r')) == text.count(QLatin1Char('\r')) - pairs);
    FUZZ_CHECK(joined.count(QLatin1Char('\n')) == text.count(QLatin1Char('\n')) - pairs);
    // Text without a pair comes back unchanged.
    if (pairs == 0)
        FUZZ_CHECK(joined == text);
    return 0;
}
