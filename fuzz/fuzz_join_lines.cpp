// JoinLines with a word test of its own (the fuzzer decides which words exist): no CR LF pair
// is left; apart from hyphens, spaces, CR and LF every character comes through in order; the
// text is never longer than with each pair made one space, and equal to that when no line
// ends in a hyphen after a letter or digit.
#include "fuzz_qt.h"
#include "line_joiner.h"

namespace {

bool isHyphen(QChar c)
{
    return c == QLatin1Char('-') || c == QChar(0x2010) || c == QChar(0x00AD);
}

QString withoutJoints(const QString& s)
{
    QString out;
    for (QChar c : s)
        if (!isHyphen(c) && c != QLatin1Char(' ') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            out.append(c);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t words = data[0];
    const QString text = fuzzText(data + 1, size - 1);
    // A word "exists" by a bit of the first byte chosen by its length.
    const QString joined = JoinLines(text, [words](const QString& w) { return (words >> (w.size() % 8)) & 1; });

    std::u16string plain;
    bool hyphenBreak = false;
    const std::u16string in = text.toStdU16String();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') {
            if (i >= 2 && isHyphen(QChar(in[i - 1])) && QChar(in[i - 2]).isLetterOrNumber())
                hyphenBreak = true;
            plain += u' ';
            ++i;
        } else {
            plain += in[i];
        }
    }
    FUZZ_CHECK(!joined.contains(QStringLiteral("\r\n")));
    FUZZ_CHECK(joined.size() <= qsizetype(plain.size()));
    FUZZ_CHECK(withoutJoints(joined) == withoutJoints(text));
    if (!hyphenBreak)
        FUZZ_CHECK(joined.toStdU16String() == plain);
    return 0;
}
