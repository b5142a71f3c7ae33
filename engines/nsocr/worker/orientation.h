// How a page lies and how large its text is, judged from the page itself: the resolution
// written into an image file is often wrong (phones and screenshots write 72 dpi into
// everything, some scanners a multiple of the real one).
#pragma once

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

namespace nsocr::worker {

// Median size in pixels (the longer side) of the page's character-sized ink components:
// about the height of a capital letter. 0 when the page shows too few of them to say.
int glyphSize(PIX* page);

// The resolution to hand recognition: the file's own when the text's size agrees with it
// (body text of 9 to 14 points), else the one the text's size implies. 0 when neither is known.
int textPpi(int taggedPpi, int glyph);

struct OrientationGuess {
    int quarters = 0;        // quarter turns clockwise that bring the page upright
    float confidence = 0;    // Tesseract's orientation confidence; 0 when it found nothing
    bool fraktur = false;    // the script found is Fraktur
    float scriptConfidence = 0;  // Tesseract's confidence in the script found
    int factor = 1;          // the page was scaled down by this for the detection
};

// Orientation and script detection with the "osd" data, on the page scaled down (by at most
// `largestFactor`) while its text stays large enough for it. Halved, small Fraktur loses what
// sets it apart (bench/fraktur): Fraktur of 10 pt was taken for Latin letters with a script
// confidence of 0.97; at full size it was Fraktur with 7.5 and Latin pages Latin with 15 to 17;
// halved, Latin pages came with 6.4 and 12, Fraktur of 12 and 14 pt with 3.1 and 3.2.
OrientationGuess detectOrientation(tesseract::TessBaseAPI& osd, PIX* page, int glyph, int ppi,
                                   int largestFactor = 4);

// A script found on a scaled-down page with less confidence than this is looked for again on
// the page at full size.
inline constexpr float kSureScript = 3.0f;

// Confidence from which a detected turn is made, measured with bench/orientation on rendered
// pages (three layouts and a page of two short lines; upright, turned a quarter either way and
// upside down; 300 and 150 dpi; files tagged 72 dpi at 300 and 381 dpi at 190): right answers
// came with 11.7 to 17.8 on full pages and 1.7 to 2.7 on the two-line page; no wrong answer came
// with any confidence (where detection failed, it reported 0). A wrong turn that slips through
// is caught afterwards: the untouched page is kept when it reads far better.
inline constexpr float kTurnConfidence = 1.5f;

}  // namespace nsocr::worker
