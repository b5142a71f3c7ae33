#include "shown_block.h"

#include <algorithm>

namespace {

int End(const ShownSpan& span) { return span.readStart + span.readLength; }

std::pair<int, int> Mapped(const ShownSpan& span, int start, int end)
{
    if (span.mapping != ShownSpan::Mapping::Same)
        return {span.shownStart, span.shownLength};
    const int from = std::clamp(start, span.readStart, End(span));
    const int to = std::clamp(end, from, End(span));
    return {span.shownStart + from - span.readStart, to - from};
}

}  // namespace

// The narrowest span holding the whole range decides; where that is an Entire span the range is
// only a part of (a word of a row's sentence), the narrowest other span it touches (the cell a
// word with its comma stands in).
std::optional<std::pair<int, int>> ShownRange(const QVector<ShownSpan>& spans, int start, int length)
{
    if (spans.isEmpty())
        return std::pair(start, length);
    const int end = start + std::max(length, 0);
    const ShownSpan* holding = nullptr;
    const ShownSpan* touched = nullptr;
    for (const ShownSpan& span : spans) {
        if (start >= span.readStart && end <= End(span) && (!holding || span.readLength < holding->readLength))
            holding = &span;
        if (span.mapping != ShownSpan::Mapping::Entire && start < End(span) && end > span.readStart &&
            (!touched || span.readLength < touched->readLength))
            touched = &span;
    }
    if (holding && (holding->mapping != ShownSpan::Mapping::Entire ||
                    (start == holding->readStart && end == End(*holding))))
        return Mapped(*holding, start, end);
    if (touched)
        return Mapped(*touched, start, end);
    return std::nullopt;
}
