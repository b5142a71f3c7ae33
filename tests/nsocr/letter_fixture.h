// Letters for the letter head tests: pages laid out line by line in millimetres and handed over
// as a PageLayout the way a text layer (points) or recognition (pixels, a turned page) gives
// it, and a PDF's text layer read into a PageLayout as the PDF reader reads its words.
#pragma once

#include "worker/page_layout.h"

#include <string>
#include <vector>

namespace nsocr::test {

// What a letter's head should be found to hold.
struct Expected {
    std::string sender;
    std::vector<std::string> recipient;
    std::string date;
    std::string subject;
    std::vector<std::string> lines;  // the head's lines in print order
};

class Letter {
public:
    // A line starting `left` mm from the page's left edge, its top `top` mm from the top, set in
    // `size` points (a word's width taken from its letters at half the size each).
    void text(const std::string& line, double left, double top, double size = 11, bool bold = false);
    // A line ending `right` mm from the left edge.
    void right(const std::string& line, double right, double top, double size = 11, bool bold = false);
    // A line spread over `width` mm, as justified text is.
    void justified(const std::string& line, double left, double top, double width, double size = 11);
    // The lines whose tops lie within a millimetre and a half of `top`, read as one line.
    void mergeRows(double top);
    // The line of that text parted into two lines after its first `words` words.
    void partLine(const std::string& line, std::size_t words);
    void turnToLandscape() { landscape_ = true; }

    // The page in units of `perMm` (points by default), turned `degrees` clockwise around
    // its centre.
    worker::PageLayout layout(double perMm = 72 / 25.4, double degrees = 0) const;

private:
    struct Word {
        std::string text;
        double left, top, right, bottom;  // millimetres
    };
    struct Line {
        double size;
        bool bold;
        std::vector<Word> words;
    };
    std::vector<Line> lines_;
    bool landscape_ = false;
};

// A typeset letter of letters/ and the head it should be found to have (no head: `letter` false).
struct LetterFile {
    std::string file;  // its path
    bool letter = false;
    Expected want;     // sender, recipient, date and subject
};

// The letters listed in `dir`/expected.tsv.
std::vector<LetterFile> letterFiles(const std::string& dir);

// Page `page` of a PDF's text layer: its words as poppler lists them, grouped into lines as the
// worker's PDF reader groups them, each with its box and its words' boxes, in points.
worker::PageLayout pdfLayout(const std::string& path, int page = 0);

}  // namespace nsocr::test
