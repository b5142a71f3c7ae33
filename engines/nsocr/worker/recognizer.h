// Tesseract in the worker: German recognition and orientation detection, data loaded once.
#pragma once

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

    // Loads "deu" and "osd" from TESSDATA_PREFIX or Tesseract's default path.
    // 0 or NSOCR_ERROR_LANGUAGE_DATA.
    int init();

    // Turns the page upright, recognises it with automatic page layout and appends the text
    // blocks in reading order, each block's lines joined by CR LF.
    Outcome recognise(PIX* page, int ppi, const ProgressFn& progress, const CancelFn& cancel,
                      std::vector<std::string>& blocks);

private:
    int detectRotation(PIX* page, int ppi);
    void collectBlocks(std::vector<std::string>& blocks);

    tesseract::TessBaseAPI osd_;
    tesseract::TessBaseAPI ocr_;
};

}  // namespace nsocr::worker
