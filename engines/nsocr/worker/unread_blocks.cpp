/*
 * Places each recognised text block on the page by matching its lines, in order, against the lines
 * recognition saw, so that later blocks can be inserted among them by position. PlaceBlocks
 * carries one cursor through all the text blocks. A block's lines can therefore only match
 * recognised lines that come after those matched by the blocks before it. The boxes found here are
 * what InsertInReadingOrder compares. Marks are judged word by word with looksLikeMarks and line
 * by line with isMarks, both while placing and when deciding whether a block becomes a figure.
 */
#include "unread_blocks.h"

#include "nsocr.h"

#include <algorithm>

namespace nsocr::worker {
namespace {

// Splits on CR LF only, so a lone LF stays inside its line. It always yields at least one line:
// empty text gives one empty line, and a trailing CR LF gives an empty last one.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

// Edges count as inside, so a word centred exactly on a picture's border is in that picture.
bool centreIn(const Box& box, const Box& area)
{
    const double x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
    return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
}

Box united(const Box& a, const Box& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The line without the marks in a picture; the line as it was when it has none.
std::string withoutMarks(const SeenLine& line, const std::vector<Box>& pictures)
{
    const auto marks = [&](const SeenWord& w) {
        return looksLikeMarks(w) &&
               std::any_of(pictures.begin(), pictures.end(), [&](const Box& p) { return centreIn(w.box, p); });
    };
    // A line that is mostly marks goes whole, including its words that stand in no picture.
    if (isMarks(line))
        return {};
    if (std::none_of(line.words.begin(), line.words.end(), marks))
        return line.text;
    // Rebuilding joins the kept words with single spaces, so the line's own spacing survives only
    // when no word is dropped.
    std::string kept;
    for (const SeenWord& w : line.words)
        if (!marks(w))
            kept += (kept.empty() ? "" : " ") + w.text;
    return kept;
}

// Places one text block by its lines, found from `cursor` on, and takes marks out of it; true
// when all of its lines were marks.
bool placeTextBlock(PlacedBlock& placed, const std::vector<SeenLine>& lines, std::size_t& cursor,
                    const std::vector<Box>& pictures)
{
    std::string text;
    bool marksOnly = true;
    for (const std::string& l : splitLines(placed.block.text)) {
        std::string kept = l;
        // Takes the first recognised line from the cursor on with exactly the same text. Moving
        // the cursor past it keeps this block's later lines, and later blocks, matching in page
        // order. A line found nowhere is kept unchanged; it neither places the block nor changes
        // marksOnly.
        for (std::size_t i = cursor; i < lines.size(); ++i) {
            if (lines[i].text != l)
                continue;
            placed.box = placed.placed ? united(placed.box, lines[i].box) : lines[i].box;
            placed.placed = true;
            kept = withoutMarks(lines[i], pictures);
            marksOnly = marksOnly && isMarks(lines[i]);
            cursor = i + 1;
            break;
        }
        // Lines left empty are dropped from the block rather than kept as blank lines.
        if (!kept.empty())
            text += (text.empty() ? "" : "\r\n") + kept;
    }
    placed.block.text = std::move(text);
    // A block none of whose lines were found is never marks only.
    return marksOnly && placed.placed;
}

bool besideEachOther(const Box& a, const Box& b) { return a.left < b.right && b.left < a.right; }

}  // namespace

bool looksLikeMarks(const SeenWord& word) { return !word.dictionary && word.confidence < kMarksConfidence; }

bool isMarks(const SeenLine& line)
{
    const auto marks = std::count_if(line.words.begin(), line.words.end(), looksLikeMarks);
    // More than half: 3 marks among 5 words make a line of marks, 2 among 4 do not, and a line
    // without words never does.
    return marks * 2 > static_cast<std::ptrdiff_t>(line.words.size());
}

std::vector<PlacedBlock> PlaceBlocks(std::vector<proto::TextBlock> blocks, const std::vector<SeenLine>& lines,
                                     const std::vector<Box>& pictures, double minFigure)
{
    std::vector<PlacedBlock> placed;
    std::size_t cursor = 0;
    for (auto& b : blocks) {
        // Blocks of other kinds keep an empty box and stay unplaced, so InsertInReadingOrder
        // passes over them.
        PlacedBlock p{std::move(b), {}, false};
        if (p.block.kind == NSOCR_BLOCK_TEXT) {
            const bool marksOnly = placeTextBlock(p, lines, cursor, pictures);
            // A figure keeps the box of its lines. A smaller marks-only block falls through to the
            // next test and is dropped when no text is left.
            if (marksOnly && p.box.right - p.box.left >= minFigure && p.box.bottom - p.box.top >= minFigure)
                p.block = {std::string(), 0, NSOCR_BLOCK_FIGURE};
            else if (p.block.text.empty())
                continue;
        }
        placed.push_back(std::move(p));
    }
    return placed;
}

void InsertInReadingOrder(std::vector<PlacedBlock>& blocks, PlacedBlock added)
{
    const Box& box = added.box;
    std::ptrdiff_t lastInColumn = -1;
    // Only placed blocks that overlap it side by side form its column; blocks whose edges merely
    // touch do not.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!blocks[i].placed || !besideEachOther(blocks[i].box, box))
            continue;
        // A block starting at the same top is not below it, so `added` goes after that block.
        if (blocks[i].box.top > box.top) {
            blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(i), std::move(added));
            return;
        }
        lastInColumn = static_cast<std::ptrdiff_t>(i);
    }
    if (lastInColumn >= 0) {
        blocks.insert(blocks.begin() + lastInColumn + 1, std::move(added));
        return;
    }
    // With no column shared, the first placed block starting lower decides the position; find_if's
    // end puts `added` last.
    const auto below = std::find_if(blocks.begin(), blocks.end(),
                                    [&](const PlacedBlock& b) { return b.placed && b.box.top > box.top; });
    blocks.insert(below, std::move(added));
}

}  // namespace nsocr::worker
