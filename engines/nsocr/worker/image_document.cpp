#include "image_document.h"

#include "lib/image_io.h"
#include "nsocr.h"

namespace nsocr::worker {
namespace {

bool isTiff(l_int32 format)
{
    switch (format) {
    case IFF_TIFF: case IFF_TIFF_PACKBITS: case IFF_TIFF_RLE: case IFF_TIFF_G3:
    case IFF_TIFF_G4: case IFF_TIFF_LZW: case IFF_TIFF_ZIP: case IFF_TIFF_JPEG:
        return true;
    default:
        return false;
    }
}

// The page's size as its header tells it, checked before anything is decoded.
int checkSize(l_int32 w, l_int32 h)
{
    if (w <= 0 || h <= 0)
        return NSOCR_ERROR_LOAD_FAILED;
    return pageFits(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)) ? 0 : NSOCR_ERROR_PAGE_TOO_LARGE;
}

class ImageDocument : public Document {
public:
    ImageDocument(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    int open()
    {
        l_int32 format = IFF_UNKNOWN;
        if (size_ < 16 || findFileFormatBuffer(data_, &format) != 0 || format == IFF_UNKNOWN)
            return NSOCR_ERROR_LOAD_FAILED;
        return isTiff(format) ? openTiff() : openSingle();
    }

    TextLayer textLayer(int, bool) override { return {}; }

    PixPtr render(int page) override
    {
        if (single_)
            return PixPtr(pixCopy(nullptr, single_.get()));
        std::size_t offset = offsets_.at(static_cast<std::size_t>(page));
        PixPtr pix(pixReadMemFromMultipageTiff(data_, size_, &offset));
        return pix ? greyCopy(pix.get()) : nullptr;
    }

private:
    int openSingle()
    {
        l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
        if (pixReadHeaderMem(data_, size_, &format, &w, &h, &bps, &spp, &cmap) != 0)
            return NSOCR_ERROR_LOAD_FAILED;
        if (const int rc = checkSize(w, h); rc != 0)
            return rc;
        PixPtr pix(pixReadMem(data_, size_));
        if (!pix)
            return NSOCR_ERROR_LOAD_FAILED;
        single_ = greyCopy(pix.get());
        if (!single_)
            return NSOCR_ERROR_OUT_OF_MEMORY;
        addFacts(single_.get());
        return 0;
    }

    int openTiff()
    {
        // Sizes of all pages first: no page is decoded before every header has been checked.
        for (l_int32 n = 0;; ++n) {
            l_int32 w = 0, h = 0, bps = 0, spp = 0, res = 0, cmap = 0, format = 0;
            if (readHeaderMemTiff(data_, size_, n, &w, &h, &bps, &spp, &res, &cmap, &format) != 0)
                break;
            if (n >= static_cast<l_int32>(proto::kMaxDocumentPages))
                return NSOCR_ERROR_TOO_MANY_PAGES;
            if (const int rc = checkSize(w, h); rc != 0)
                return rc;
        }
        std::size_t offset = 0;
        do {
            if (offsets_.size() >= proto::kMaxDocumentPages)
                return NSOCR_ERROR_TOO_MANY_PAGES;
            offsets_.push_back(offset);
            PixPtr pix(pixReadMemFromMultipageTiff(data_, size_, &offset));
            if (!pix)
                return NSOCR_ERROR_LOAD_FAILED;
            if (const int rc = checkSize(pixGetWidth(pix.get()), pixGetHeight(pix.get())); rc != 0)
                return rc;
            addFacts(pix.get());
        } while (offset != 0);
        return 0;
    }

    void addFacts(PIX* pix)
    {
        facts_.push_back({static_cast<std::uint32_t>(pixGetWidth(pix)), static_cast<std::uint32_t>(pixGetHeight(pix)), 0});
    }

    const std::uint8_t* data_;
    std::size_t size_;
    PixPtr single_;                    // the one page of a file that is not a TIFF
    std::vector<std::size_t> offsets_;  // where each page of a TIFF starts
};

}  // namespace

int openImage(const std::uint8_t* data, std::size_t size, std::unique_ptr<Document>& doc)
{
    auto image = std::make_unique<ImageDocument>(data, size);
    if (const int rc = image->open(); rc != 0)
        return rc;
    doc = std::move(image);
    return 0;
}

}  // namespace nsocr::worker
