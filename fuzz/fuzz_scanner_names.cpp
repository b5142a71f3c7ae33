// SplitScannerNames: items hold no comma; joined with commas, plus the comma of a dropped
// empty last item, they give back the input; their number follows from the commas.
#include "fuzz_qt.h"
#include "scan_text.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString names = fuzzText(data, size);
    const QStringList items = SplitScannerNames(names);

    for (const QString& item : items)
        FUZZ_CHECK(!item.contains(QLatin1Char(',')));

    const bool trailingComma = names.endsWith(QLatin1Char(','));
    QString joined = items.join(QLatin1Char(','));
    if (trailingComma)
        joined += QLatin1Char(',');
    FUZZ_CHECK(joined == names);

    const qsizetype commas = names.count(QLatin1Char(','));
    const bool lastItemKept = !names.isEmpty() && !trailingComma;
    FUZZ_CHECK(items.size() == commas + (lastItemKept ? 1 : 0));
    if (lastItemKept)
        FUZZ_CHECK(!items.last().isEmpty());
    return 0;
}
