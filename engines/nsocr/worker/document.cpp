#include "document.h"

#include "flow_formats.h"
#include "image_document.h"
#include "nsocr.h"
#include "pdf_document.h"

#include <string_view>

namespace nsocr::worker {

bool pageFits(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= proto::kMaxSide && height <= proto::kMaxSide &&
           width * height + proto::kPageFieldsSize <= proto::kMaxPayload;
}

int openDocument(const std::uint8_t* data, std::size_t size, std::unique_ptr<Document>& doc)
{
    if (!data || size == 0)
        return NSOCR_ERROR_LOAD_FAILED;
    // A PDF may carry bytes before its header; readers look for it in the first kilobyte.
    const std::string_view head(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 1024));
    if (head.find("%PDF-") != std::string_view::npos)
        return openPdf(data, size, doc);
    // Files without printed pages are told by their bytes, whatever the file's name says.
    // Plain text is what is left when neither a picture's format nor another's is found.
    const FlowKind kind = DetectFlowKind(data, size);
    if (kind != FlowKind::None && kind != FlowKind::Text)
        return OpenFlowDocument(kind, data, size, doc);
    const int rc = openImage(data, size, doc);
    return rc == 0 || kind != FlowKind::Text ? rc : OpenFlowDocument(kind, data, size, doc);
}

}  // namespace nsocr::worker
