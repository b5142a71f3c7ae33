// A document opened in the worker from untrusted bytes: a PDF (poppler) or an image file of
// one or more pages (Leptonica). Tells each page's size at the rendering resolution and
// whether it carries a text layer, gives a text layer's blocks and renders a page as 8-bit grey.
#pragma once

#include "common/protocol.h"
#include "lib/page.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nsocr::worker {

// Resolution pages without one of their own (PDF pages) are rendered at.
inline constexpr int kRenderDpi = 300;

class Document {
public:
    virtual ~Document() = default;

    int pageCount() const { return static_cast<int>(facts_.size()); }
    // A page's size; whether it carries a text layer is told by textLayer, when it is read.
    const proto::DocPageFacts& facts(int page) const { return facts_.at(static_cast<std::size_t>(page)); }

    // A page's text layer: its blocks in reading order, each block's lines joined by CR LF,
    // with their heading levels (none for a page without one), and whether they hold the
    // page's text. `judge` false leaves that unchecked (whole).
    struct TextLayer {
        std::vector<proto::TextBlock> blocks;
        bool whole = true;
    };
    virtual TextLayer textLayer(int page, bool judge) = 0;
    // The page as 8-bit grey carrying its resolution; nullptr when it cannot be rendered.
    virtual PixPtr render(int page) = 0;
    // The title and the author the file names (UTF-8); empty where it names none.
    virtual std::string title() const { return {}; }
    virtual std::string author() const { return {}; }
    // A page read from its text layer as 8-bit grey at no more than `dpi`, to look for what
    // only its picture shows (a transfer code); nullptr when it cannot be rendered, and for
    // documents whose pages have no text layer.
    virtual PixPtr renderToLook(int /*page*/, double /*dpi*/) { return nullptr; }

protected:
    std::vector<proto::DocPageFacts> facts_;
};

// Opens a document from bytes that stay valid as long as it: 0 and `doc` set, or
// NSOCR_ERROR_LOAD_FAILED (not a readable PDF or image), NSOCR_ERROR_ENCRYPTED,
// NSOCR_ERROR_TOO_MANY_PAGES, NSOCR_ERROR_PAGE_TOO_LARGE.
int openDocument(const std::uint8_t* data, std::size_t size, std::unique_ptr<Document>& doc);

// True when a page of this many pixels fits the limits of a recognition page.
bool pageFits(std::uint64_t width, std::uint64_t height);

}  // namespace nsocr::worker
