// Turns the frames SANE delivers for one image into a page.
#pragma once

#include "page.h"

#include <sane/sane.h>

#include <vector>

namespace nsocr {

// One frame as read: its parameters and every byte sane_read gave until SANE_STATUS_EOF.
// The number of lines is taken from the data (parameters may say -1: unknown).
struct SaneFrame {
    SANE_Parameters params{};
    std::vector<unsigned char> data;
};

// The page of one image: a single GRAY frame gives an 8-bit grey Pix (depth 1 and 16
// brought to 8 bits, 1 = black), a single RGB frame or RED, GREEN and BLUE frames give
// a 32-bit colour Pix. The resolution is set to dpi. Null if the frames make no image.
PixPtr pageFromFrames(const std::vector<SaneFrame>& frames, int dpi);

}  // namespace nsocr
