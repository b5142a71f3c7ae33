// Orientation detection on rendered pages: for each page (layout, how it lies, the resolution
// of its content and the one its file claims) the glyph size seen, the resolution handed to
// recognition, the quarter turns detected, Tesseract's confidence and the milliseconds taken.
// The worker turns a page only from a confidence of kTurnConfidence.
//
//   orientation_bench
#include "page_renderer.h"
#include "worker/orientation.h"
#include "lib/page.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

using nsocr::PixPtr;

PixPtr toPix(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    PixPtr pix(pixCreate(grey.width(), grey.height(), 8));
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* src = grey.constScanLine(y);
        l_uint32* line = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(line, x, src[x]);
    }
    return pix;
}

struct Scan {
    const char* name;
    int content;  // dpi of the page's pixels
    int tag;      // dpi its file claims
};

const Scan kScans[] = {
    {"300", 300, 300},
    {"150", 150, 150},
    {"300 tagged 72", 300, 72},
    {"190 tagged 381", 190, 381},
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("OMP_THREAD_LIMIT", "1", 0);
    QGuiApplication app(argc, argv);
    tesseract::TessBaseAPI osd;
    if (osd.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        std::fprintf(stderr, "orientation data (osd) missing\n");
        return 1;
    }
    const std::pair<const char*, pagerender::Layout> layouts[] = {
        {"single", pagerender::Layout::SingleText},
        {"letter", pagerender::Layout::Letter},
        {"columns", pagerender::Layout::TwoColumns},
    };
    std::printf("%-8s %4s %-15s %6s %5s | %5s %6s %6s  %s\n", "page", "turn", "scan", "glyph", "ppi", "found",
                "conf", "ms", "verdict");
    float lowestTurned = 1e9f, highestWrong = 0;
    // Besides the three layouts, a page of two short lines: little text to judge by.
    for (int l = 0; l < 4; ++l) {
        const char* layoutName = l < 3 ? layouts[l].first : "line";
        for (int rotation : {0, 90, 180, 270}) {
            const QImage page300 = l < 3 ? pagerender::render(layouts[l].second, rotation).image
                                         : pagerender::renderParagraphs({"Rechnung Nr. 4711", "Bitte zahlen Sie bis zum 3. März."}, rotation).image;
            for (const Scan& scan : kScans) {
                PixPtr pix = toPix(pagerender::atResolution(page300, scan.content, scan.tag));
                QElapsedTimer t;
                t.start();
                const int glyph = nsocr::worker::glyphSize(pix.get());
                const int ppi = nsocr::worker::textPpi(scan.tag, glyph);
                const auto guess = nsocr::worker::detectOrientation(osd, pix.get(), glyph, ppi);
                const double ms = t.nsecsElapsed() / 1e6;
                // The page was turned `rotation` clockwise: rotation/90 quarters back is right.
                const int right = (4 - rotation / 90) % 4;
                const bool correct = guess.quarters == right;
                const bool turns = guess.quarters != 0 && guess.confidence >= nsocr::worker::kTurnConfidence;
                if (right != 0 && correct)
                    lowestTurned = std::min(lowestTurned, guess.confidence);
                if (!correct)
                    highestWrong = std::max(highestWrong, guess.confidence);
                const char* verdict = !correct ? (turns ? "WRONG TURN" : "wrong, not turned")
                                      : right == 0 ? "upright" : (turns ? "turned" : "NOT TURNED");
                std::printf("%-8s %4d %-15s %6d %5d | %5d %6.2f %6.0f  %s\n", layoutName, rotation, scan.name, glyph,
                            ppi, guess.quarters * 90, guess.confidence, ms, verdict);
            }
        }
    }
    std::printf("\nlowest confidence of a right turn: %.2f; highest confidence of a wrong answer: %.2f; "
                "threshold %.2f\n", lowestTurned, highestWrong, nsocr::worker::kTurnConfidence);
    return 0;
}
