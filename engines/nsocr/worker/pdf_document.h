// PDF documents through poppler's C++ interface.
#pragma once

#include "document.h"

namespace nsocr::worker {

int openPdf(const std::uint8_t* data, std::size_t size, std::unique_ptr<Document>& doc);

}  // namespace nsocr::worker
