// The recognised page's blocks where they stand, so that what a second look reads (lines the
// layout dropped, pictures) goes in among them in reading order, and without the marks
// recognised in a picture. Plain C++; boxes in the page's pixels.
#pragma once

#include "common/protocol.h"
#include "text_layer_check.h"

#include <string>
#include <vector>

namespace nsocr::worker {

// Below this confidence a word that is no dictionary word is taken for marks, not text, where
// it stands in a picture or was read on a second look.
inline constexpr float kMarksConfidence = 60;

struct SeenWord {
    std::string text;  // UTF-8
    Box box{};
    float confidence = 0;     // 0..100
    bool dictionary = false;  // found in the language's dictionary
};

// A line as recognition read it: its text as the page's blocks hold it, and its words.
struct SeenLine {
    std::string text;
    Box box{};
    std::vector<SeenWord> words;
};

// A block of the page and where it stands; `placed` is false where that is unknown.
struct PlacedBlock {
    proto::TextBlock block;
    Box box{};
    bool placed = false;
};

// True for marks rather than a word: no dictionary word, read with low confidence.
bool looksLikeMarks(const SeenWord& word);

// True for a line of marks: more than half of its words look like marks (what recognition makes
// of a drawing it took for text).
bool isMarks(const SeenLine& line);

// The text blocks with their places, found by matching each block's lines (CR LF apart) in order
// with the recognised lines. Lines of marks are taken out of their blocks, and so are words in one
// of `pictures` that look like marks. A block of marks only at least `minFigure` pixels each way
// is a figure (a drawing); other blocks left empty are dropped. Blocks of other kinds and lines
// not found stay as they are.
std::vector<PlacedBlock> PlaceBlocks(std::vector<proto::TextBlock> blocks, const std::vector<SeenLine>& lines,
                                     const std::vector<Box>& pictures, double minFigure);

// Inserts `added` where it stands in reading order: before the first block of its column
// (blocks beside which it stands, side by side overlapping) that starts below it, or after the
// column's last; where it shares no column, before the first block that starts below it, or last.
void InsertInReadingOrder(std::vector<PlacedBlock>& blocks, PlacedBlock added);

}  // namespace nsocr::worker
