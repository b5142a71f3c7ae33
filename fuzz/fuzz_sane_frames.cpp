// The frames a SANE backend delivers (parameters and bytes, all of them the backend's word)
// assembled into a page. A page that comes out has the announced width, whole lines only,
// 8-bit grey or 32-bit colour, and the resolution asked for.
#include "fuzz_qt.h"
#include "sane_image.h"

#include <leptonica/allheaders.h>

#include <cstring>

namespace {

// Reads a value from the front of the input, zero when it has run out.
template <class T>
T take(const std::uint8_t*& data, std::size_t& size)
{
    T value{};
    const std::size_t n = std::min(sizeof value, size);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int frameCount = 1 + take<std::uint8_t>(data, size) % 3;
    std::vector<nsocr::SaneFrame> frames(static_cast<std::size_t>(frameCount));
    for (nsocr::SaneFrame& f : frames) {
        f.params.format = static_cast<SANE_Frame>(take<std::uint8_t>(data, size) % 6);
        f.params.last_frame = take<std::uint8_t>(data, size) & 1;
        // Small sizes, so that a page fits the fuzzer's memory, and any sign.
        f.params.pixels_per_line = take<std::int16_t>(data, size) % 300;
        f.params.bytes_per_line = take<std::int16_t>(data, size) % 1000;
        f.params.lines = take<std::int16_t>(data, size) % 300;
        f.params.depth = take<std::uint8_t>(data, size) % 20;
        const std::size_t bytes = std::min<std::size_t>(take<std::uint16_t>(data, size), size);
        f.data.assign(data, data + bytes);
        data += bytes;
        size -= bytes;
    }
    const nsocr::PixPtr page = nsocr::pageFromFrames(frames, 300);
    if (!page)
        return 0;
    const SANE_Parameters& first = frames.front().params;
    FUZZ_CHECK(pixGetWidth(page.get()) == first.pixels_per_line);
    FUZZ_CHECK(pixGetHeight(page.get()) > 0);
    FUZZ_CHECK(first.bytes_per_line > 0);
    FUZZ_CHECK(static_cast<std::size_t>(pixGetHeight(page.get())) <= frames.front().data.size() / first.bytes_per_line);
    FUZZ_CHECK(pixGetDepth(page.get()) == 8 || pixGetDepth(page.get()) == 32);
    FUZZ_CHECK(pixGetXRes(page.get()) == 300 && pixGetYRes(page.get()) == 300);
    return 0;
}
