// Image files as documents through Leptonica: PNG, JPEG, PNM, WebP (where Leptonica was built
// with it), TIFF with every page. Every page is decoded once when the file is opened, so a
// damaged picture is found then, before anything is announced.
#pragma once

#include "document.h"

namespace nsocr::worker {

int openImage(const std::uint8_t* data, std::size_t size, std::unique_ptr<Document>& doc);

}  // namespace nsocr::worker
