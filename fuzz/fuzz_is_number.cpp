// IsNumber against an independent oracle, a regular expression of ASCII digits, and against
// its use: a digit string the scanner prompt accepts converts to a number when it is short
// enough, and a text with any other character is never a number.
#include "ClientRoutines.h"
#include "fuzz_qt.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]+\\z"));
    // As UTF-16 units, and the same bytes as Latin-1 text, which reaches every byte value.
    const QString wide = fuzzText(data, size);
    const QString latin1 = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& text : {wide, latin1}) {
        const bool number = IsNumber(text);
        FUZZ_CHECK(number == digits.match(text).hasMatch());
        if (number && text.size() <= 9) {
            bool ok = false;
            const int value = text.toInt(&ok, 10);
            FUZZ_CHECK(ok && value >= 0);
        }
    }
    return 0;
}
