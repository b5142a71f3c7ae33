#include "sane_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace nsocr {

namespace {

// The frame type as a number: backends may send types this header does not know (SANE's
// JPEG and fax frames), which are no valid values of the enum.
int formatOf(const SaneFrame& f)
{
    std::underlying_type_t<SANE_Frame> v;
    static_assert(sizeof v == sizeof f.params.format);
    std::memcpy(&v, &f.params.format, sizeof v);
    return static_cast<int>(v);
}

bool supportedDepth(int depth) { return depth == 1 || depth == 8 || depth == 16; }

// Lines of a frame: whole lines in the data, no more than announced when it was known.
int frameLines(const SaneFrame& f)
{
    const auto bpl = static_cast<size_t>(f.params.bytes_per_line);
    auto lines = static_cast<int64_t>(f.data.size() / bpl);
    if (f.params.lines > 0) lines = std::min<int64_t>(lines, f.params.lines);
    return static_cast<int>(std::min<int64_t>(lines, INT32_MAX));
}

// Bytes a line of this many samples needs at this depth.
size_t lineBytes(int samples, int depth)
{
    return depth == 1 ? (static_cast<size_t>(samples) + 7) / 8 : static_cast<size_t>(samples) * (depth / 8);
}

bool validFrame(const SaneFrame& f, int samplesPerPixel)
{
    const SANE_Parameters& p = f.params;
    return supportedDepth(p.depth) && p.pixels_per_line > 0 && p.bytes_per_line > 0
        && static_cast<size_t>(p.bytes_per_line) >= lineBytes(p.pixels_per_line * samplesPerPixel, p.depth);
}

// Sample i of a line as 8 bits. For depth 1 a set bit is full intensity here; grey
// lines invert it, because in grey 1 means black.
unsigned sample(const unsigned char* line, size_t i, int depth)
{
    switch (depth) {
    case 1:
        return ((line[i / 8] >> (7 - i % 8)) & 1) ? 255u : 0u;
    case 16: {
        uint16_t v;  // SANE sends 16-bit samples in the host's byte order
        std::memcpy(&v, line + 2 * i, sizeof v);
        return v >> 8;
    }
    default:
        return line[i];
    }
}

PixPtr greyPage(const SaneFrame& f)
{
    if (!validFrame(f, 1)) return nullptr;
    const int w = f.params.pixels_per_line;
    const int h = frameLines(f);
    if (h <= 0) return nullptr;
    PixPtr pix(pixCreate(w, h, 8));
    if (!pix) return nullptr;
    const l_int32 wpl = pixGetWpl(pix.get());
    l_uint32* data = pixGetData(pix.get());
    for (int y = 0; y < h; ++y) {
        const unsigned char* line = f.data.data() + static_cast<size_t>(y) * f.params.bytes_per_line;
        l_uint32* out = data + static_cast<size_t>(y) * wpl;
        for (int x = 0; x < w; ++x) {
            unsigned v = sample(line, x, f.params.depth);
            if (f.params.depth == 1) v = 255 - v;
            SET_DATA_BYTE(out, x, v);
        }
    }
    return pix;
}

// Colour from one RGB frame (samplesPerPixel 3) or three single-colour frames.
struct Plane {
    const SaneFrame* frame = nullptr;
    int spp = 1;     // samples per pixel in that frame
    int offset = 0;  // sample of this colour within a pixel
};

PixPtr colourPage(const Plane (&planes)[3])
{
    int w = INT32_MAX, h = INT32_MAX;
    for (const Plane& p : planes) {
        if (!p.frame || !validFrame(*p.frame, p.spp)) return nullptr;
        w = std::min(w, p.frame->params.pixels_per_line);
        h = std::min(h, frameLines(*p.frame));
    }
    if (h <= 0) return nullptr;
    PixPtr pix(pixCreate(w, h, 32));
    if (!pix) return nullptr;
    const l_int32 wpl = pixGetWpl(pix.get());
    l_uint32* data = pixGetData(pix.get());
    for (int y = 0; y < h; ++y) {
        const unsigned char* lines[3];
        for (int c = 0; c < 3; ++c)
            lines[c] = planes[c].frame->data.data() + static_cast<size_t>(y) * planes[c].frame->params.bytes_per_line;
        l_uint32* out = data + static_cast<size_t>(y) * wpl;
        for (int x = 0; x < w; ++x) {
            unsigned rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = sample(lines[c], static_cast<size_t>(x) * planes[c].spp + planes[c].offset,
                                planes[c].frame->params.depth);
            composeRGBPixel(rgb[0], rgb[1], rgb[2], out + x);
        }
    }
    return pix;
}

PixPtr pageFromPlanes(const std::vector<SaneFrame>& frames)
{
    Plane planes[3];
    for (const SaneFrame& f : frames) {
        const int c = formatOf(f) - SANE_FRAME_RED;
        if (c < 0 || c > 2 || planes[c].frame) return nullptr;
        planes[c].frame = &f;
    }
    return colourPage(planes);
}

PixPtr buildPage(const std::vector<SaneFrame>& frames)
{
    if (frames.size() == 1 && formatOf(frames[0]) == SANE_FRAME_GRAY) return greyPage(frames[0]);
    if (frames.size() == 1 && formatOf(frames[0]) == SANE_FRAME_RGB) {
        const Plane planes[3] = {{&frames[0], 3, 0}, {&frames[0], 3, 1}, {&frames[0], 3, 2}};
        return colourPage(planes);
    }
    if (frames.size() == 3) return pageFromPlanes(frames);
    return nullptr;
}

}  // namespace

PixPtr pageFromFrames(const std::vector<SaneFrame>& frames, int dpi)
{
    PixPtr pix = buildPage(frames);
    if (pix) pixSetResolution(pix.get(), dpi, dpi);
    return pix;
}

}  // namespace nsocr
