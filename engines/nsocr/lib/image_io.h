// Reading image files into pages, the 8-bit grey copies a recognition job works on, and the
// pages that arrive as protocol messages.
#pragma once

#include "common/protocol.h"
#include "page.h"

#include <string>

namespace nsocr {

// Appends every page of a PNG, PNM, TIFF (all pages) or JPEG file, each as 8-bit grey or
// 32-bit colour with the file's resolution. 0 or NSOCR_ERROR_LOAD_FAILED; nothing is added
// on failure.
int loadImageFile(const std::string& path, Pages& pages);

// A new 8-bit grey page with the resolution of `page` (never a clone sharing its pixels, so
// the copy may be used on another thread).
PixPtr greyCopy(PIX* page);

// The 8-bit grey page a Page message carries, with its resolution; null when out of memory.
PixPtr pixFromMessage(const proto::PageMsg& page);

}  // namespace nsocr
