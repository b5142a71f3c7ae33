/*
 * Translates a QString into braille cells with lou_translate in dot mode and builds the maps
 * between cells and UTF-16 offsets. codePointsOf joins surrogate pairs into code points and keeps
 * the offset each starts at. TranslateToBraille retries with a larger output buffer until the
 * whole text fits, then turns liblouis's positions, which count code points, back into UTF-16
 * offsets.
 */
#include "braille_translation.h"

#include <liblouis/liblouis.h>

#include <algorithm>
#include <vector>

namespace {

// liblouis counts characters in UCS-4: the code points of the text, and for each the UTF-16
// offset it starts at.
struct CodePoints {
    std::vector<widechar> chars;
    std::vector<int> utf16Offset;
};

CodePoints codePointsOf(const QString& text)
{
    CodePoints points;
    for (int i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        const int at = i;
        // A lone surrogate stays a code point of its own. Example: "a", a surrogate pair, "b"
        // gives three code points at offsets 0, 1 and 3.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        points.chars.push_back(static_cast<widechar>(c));
        points.utf16Offset.push_back(at);
    }
    return points;
}

}  // namespace

BrailleText TranslateToBraille(const QString& text, BrailleTable table)
{
    BrailleText braille;
    const CodePoints points = codePointsOf(text);
    const int length = static_cast<int>(points.chars.size());
    if (length == 0)
        return braille;
    // Contractions shorten, capital and number signs lengthen: grow the output until liblouis
    // has taken the whole text.
    for (int capacity = length * 2 + 16; capacity <= length * 16 + 64; capacity *= 2) {
        std::vector<widechar> out(static_cast<std::size_t>(capacity));
        std::vector<int> outputPos(static_cast<std::size_t>(length));
        std::vector<int> inputPos(static_cast<std::size_t>(capacity));
        int inLength = length;
        int outLength = capacity;
        // dotsIO makes liblouis write dot patterns instead of characters; a failed translation
        // returns the empty result.
        if (!lou_translate(BrailleTableFile(table), points.chars.data(), &inLength, out.data(), &outLength, nullptr,
                           nullptr, outputPos.data(), inputPos.data(), nullptr, dotsIO))
            return braille;
        // Fewer code points taken, or an output that filled the buffer, may be cut short, so a
        // larger buffer is tried.
        if (inLength < length || outLength >= capacity)
            continue;
        braille.cells.resize(outLength);
        braille.sourceOfCell.resize(outLength);
        for (int c = 0; c < outLength; ++c) {
            // Only the low eight bits are kept, one bit a dot.
            braille.cells[c] = static_cast<char>(out[static_cast<std::size_t>(c)] & 0xFF);
            // inputPos is clamped to a valid code point before it is turned into a UTF-16 offset.
            const int source = std::clamp(inputPos[static_cast<std::size_t>(c)], 0, length - 1);
            braille.sourceOfCell[c] = points.utf16Offset[static_cast<std::size_t>(source)];
        }
        // Sized in UTF-16 units: both halves of a surrogate pair get the cell of their code point.
        braille.cellOfSource.resize(text.size());
        for (int p = 0; p < length; ++p) {
            // Clamped to the last cell; max keeps the bound at 0 when there is no output.
            const int cell = std::clamp(outputPos[static_cast<std::size_t>(p)], 0, std::max(outLength - 1, 0));
            const int from = points.utf16Offset[static_cast<std::size_t>(p)];
            const int to = p + 1 < length ? points.utf16Offset[static_cast<std::size_t>(p + 1)] : int(text.size());
            for (int i = from; i < to; ++i)
                braille.cellOfSource[i] = cell;
        }
        return braille;
    }
    return braille;
}
