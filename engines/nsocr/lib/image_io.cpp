#include "image_io.h"

#include "nsocr.h"

namespace nsocr {
namespace {

struct PixaDeleter {
    void operator()(PIXA* p) const noexcept { pixaDestroy(&p); }
};
using PixaPtr = std::unique_ptr<PIXA, PixaDeleter>;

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

// Keeps 8-bit grey and 32-bit colour; everything else (1/2/4/16 bits, colour maps) becomes
// one of the two.
PixPtr normalise(PIX* pix)
{
    PixPtr noCmap(pixRemoveColormap(pix, REMOVE_CMAP_BASED_ON_SRC));
    if (!noCmap)
        return nullptr;
    const l_int32 d = pixGetDepth(noCmap.get());
    if (d == 8 || d == 32)
        return noCmap;
    PixPtr out(d == 16 ? pixConvert16To8(noCmap.get(), L_MS_BYTE) : pixConvertTo8(noCmap.get(), 0));
    if (out)
        pixCopyResolution(out.get(), pix);
    return out;
}

}  // namespace

int loadImageFile(const std::string& path, Pages& pages)
{
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormat(path.c_str(), &format) != 0 || format == IFF_UNKNOWN)
        return NSOCR_ERROR_LOAD_FAILED;
    Pages loaded;
    if (isTiff(format)) {
        PixaPtr pixa(pixaReadMultipageTiff(path.c_str()));
        const l_int32 n = pixa ? pixaGetCount(pixa.get()) : 0;
        for (l_int32 i = 0; i < n; ++i) {
            PixPtr p(pixaGetPix(pixa.get(), i, L_CLONE));
            if (p)
                loaded.push_back(normalise(p.get()));
        }
    } else {
        PixPtr p(pixRead(path.c_str()));
        if (p)
            loaded.push_back(normalise(p.get()));
    }
    if (loaded.empty())
        return NSOCR_ERROR_LOAD_FAILED;
    for (const auto& p : loaded)
        if (!p)
            return NSOCR_ERROR_LOAD_FAILED;
    for (auto& p : loaded)
        pages.push_back(std::move(p));
    return 0;
}

PixPtr greyCopy(PIX* page)
{
    PixPtr out;
    if (pixGetDepth(page) == 8 && !pixGetColormap(page))
        out.reset(pixCopy(nullptr, page));
    else if (pixGetDepth(page) == 32)
        out.reset(pixConvertRGBToLuminance(page));
    else
        out.reset(pixConvertTo8(page, 0));
    if (out)
        pixCopyResolution(out.get(), page);
    return out;
}

PixPtr pixFromMessage(const proto::PageMsg& page)
{
    PixPtr pix(pixCreate(static_cast<l_int32>(page.width), static_cast<l_int32>(page.height), 8));
    if (!pix)
        return nullptr;
    const l_int32 wpl = pixGetWpl(pix.get());
    l_uint32* data = pixGetData(pix.get());
    const std::uint8_t* src = page.pixels.data();
    for (std::uint32_t y = 0; y < page.height; ++y) {
        l_uint32* line = data + y * wpl;
        for (std::uint32_t x = 0; x < page.width; ++x)
            SET_DATA_BYTE(line, x, *src++);
    }
    if (page.ppi > 0)
        pixSetResolution(pix.get(), static_cast<l_int32>(page.ppi), static_cast<l_int32>(page.ppi));
    return pix;
}

}  // namespace nsocr
