// A page of an image object: a Leptonica Pix (8-bit grey or 32-bit colour) that
// carries its resolution (pixSetResolution / pixGetXRes).
#pragma once

#include <leptonica/allheaders.h>

#include <memory>
#include <vector>

namespace nsocr {

struct PixDeleter {
    void operator()(PIX* p) const noexcept { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

using Pages = std::vector<PixPtr>;

}  // namespace nsocr
