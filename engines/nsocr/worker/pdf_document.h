// PDF documents through poppler's C++ interface.
#pragma once

#include "document.h"

namespace nsocr::worker {

int openPdf(const std::uint8_t* data, std::size_t size, std::unique_ptr<Document>& doc);

// What poppler reads from disk on first use (its global settings and data folders, the font
// configuration and a standard font, the character set converter's tables), read now by
// opening, reading and drawing a small PDF: the sandbox closes the file system afterwards.
// Poppler keeps its global settings while a document lives, so the returned one is kept as
// long as the worker serves.
std::shared_ptr<void> preparePdfForSandbox();

}  // namespace nsocr::worker
