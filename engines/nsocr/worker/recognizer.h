// Tesseract in the worker: German recognition, in Latin letters or in Fraktur, and orientation
// and script detection, data loaded once.
#pragma once

#include "common/protocol.h"
#include "text_layer_check.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <functional>
#include <string>
#include <vector>

namespace nsocr::worker {

class Recognizer {
public:
    // Progress of the page in percent (0..100); return value ignored.
    using ProgressFn = std::function<void(int)>;
    // Polled during recognition; true stops it.
    using CancelFn = std::function<bool()>;

    enum class Outcome { Done, Cancelled, Failed };

    // What reading the page found out about it.
    struct PageFacts {
        int quarters = 0;       // quarter turns clockwise made before reading
        unsigned flags = 0;     // NSOCR_PAGE_* of nsocr.h
    };

    // How to read a page: the turn to make and the resolution of its text.
    struct Orientation {
        int quarters = 0;      // quarter turns clockwise
        int ppi = 0;           // 0: unknown
        bool fraktur = false;  // set in Fraktur: read with the Fraktur model
    };

    // Loads "deu" and "osd" from TESSDATA_PREFIX or Tesseract's default path, and "frk" where it
    // is installed (without it, every page is read with "deu").
    // 0 or NSOCR_ERROR_LANGUAGE_DATA.
    int init();

    // How to read the page: the resolution of its text (`ppi` is the one its file claims, 0:
    // none; the text's own size decides when the two disagree) and, when `detect`, the turn
    // that makes it upright and whether it is set in Fraktur. Only a confident detection turns
    // it; otherwise the turn is 0.
    Orientation orient(PIX* page, int ppi, bool detect);

    // Recognises the page turned as `how` says, with automatic page layout, and appends the
    // text blocks in reading order, each block's lines joined by CR LF, with their heading
    // levels. A turned page that reads far worse than the untouched one is read untouched (the
    // turn may have been wrong). A page in Fraktur is read with the Fraktur model; its long s
    // and ligatures come out as modern letters.
    Outcome recogniseAs(PIX* page, const Orientation& how, const ProgressFn& progress, const CancelFn& cancel,
                        std::vector<proto::TextBlock>& blocks, PageFacts& facts);

private:
    struct Reading {
        std::vector<proto::TextBlock> blocks;
        unsigned edges = 0;     // NSOCR_PAGE_TEXT_AT_* 
        float confidence = 0;   // mean word confidence, 0..100
    };

    void detect(PIX* page, int glyph, Orientation& how);
    Outcome read(PIX* page, int ppi, const ProgressFn& progress, int from, const CancelFn& cancel,
                 Reading& out);
    float quickLook(PIX* page, int ppi, const CancelFn& cancel);
    void collect(int ppi, Reading& out);
    Outcome readUnread(PIX* page, const CancelFn& cancel, Reading& out);
    std::string readRegion(const Box& region, tesseract::ETEXT_DESC& monitor);

    tesseract::TessBaseAPI osd_;
    tesseract::TessBaseAPI latin_;
    tesseract::TessBaseAPI fraktur_;
    bool hasFraktur_ = false;
    tesseract::TessBaseAPI* ocr_ = &latin_;  // the model reading the current page
};

}  // namespace nsocr::worker
