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
};

// Orientation and script detection with the "osd" data, on the page scaled so that its text is
// neither too small nor needlessly large for it. On rendered pages (bench/fraktur) the script
// came out right on every page: Fraktur with confidences of 2 to 10, Latin with 9 to 42.
OrientationGuess detectOrientation(tesseract::TessBaseAPI& osd, PIX* page, int glyph, int ppi);

// Confidence from which a detected turn is made, measured with bench/orientation on rendered
// pages (three layouts and a page of two short lines; upright, turned a quarter either way and
// upside down; 300 and 150 dpi; files tagged 72 dpi at 300 and 381 dpi at 190): right answers
// came with 11.7 to 17.8 on full pages and 1.7 to 2.7 on the two-line page; no wrong answer came
// with any confidence (where detection failed, it reported 0). A wrong turn that slips through
// is caught afterwards: the untouched page is kept when it reads far better.
inline constexpr float kTurnConfidence = 1.5f;

}  // namespace nsocr::worker
