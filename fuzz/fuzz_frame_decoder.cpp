// The worker protocol's frame decoder, fed a hostile byte stream in pieces of varying size.
// It must never crash or read past what it was given; every frame it returns must be exactly
// the bytes it consumed (re-encoding gives them back), and every payload a parser accepts must
// re-encode to the same frame. After an error it stays failed.
//
// Input: byte 0 chooses the decoder's payload limit (low bit) and the piece sizes (the rest),
// the remaining bytes are the stream.
#include "fuzz_check.h"
#include "common/protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace nsocr::proto;

namespace {

std::vector<std::uint8_t> frameBytes(const Frame& f)
{
    return encode(f.type, std::string_view(reinterpret_cast<const char*>(f.payload.data()), f.payload.size()));
}

void checkParsers(const Frame& f, const std::vector<std::uint8_t>& bytes)
{
    if (auto code = parseU32(f))
        FUZZ_CHECK(encodeInitFailed(*code) == bytes);
    if (auto jv = parseJobValue(f))
        FUZZ_CHECK(encodeJobValue(f.type, jv->job, jv->value) == bytes);
    if (auto job = parseCancel(f))
        FUZZ_CHECK(encodeCancel(*job) == bytes);
    if (auto block = parseBlock(f))
        FUZZ_CHECK(encodeBlock(block->job, block->page, block->block) == bytes);
    if (auto info = parseDocInfo(f))
        FUZZ_CHECK(encodeDocInfo(*info) == bytes);
    if (auto page = parseDocRequest(f))
        FUZZ_CHECK(encodeDocRequest(*page) == bytes);
    if (auto page = parseDocTextRequest(f))
        FUZZ_CHECK(encodeDocTextRequest(*page) == bytes);
    if (auto text = parseDocText(f))
        FUZZ_CHECK(encodeDocText(*text) == bytes);
    if (auto layer = parseDocLayer(f))
        FUZZ_CHECK(encodeDocLayer(*layer) == bytes);
    if (auto failed = parseDocFailed(f))
        FUZZ_CHECK(encodeDocFailed(failed->job, failed->value) == bytes);

    Frame copy = f;
    if (auto page = parsePage(std::move(copy))) {
        FUZZ_CHECK(page->width > 0 && page->width <= kMaxSide);
        FUZZ_CHECK(page->height > 0 && page->height <= kMaxSide);
        FUZZ_CHECK(page->index < page->count);
        FUZZ_CHECK(page->pixels.size() == std::size_t(page->width) * page->height);
        std::vector<std::uint8_t> again = encodePageHeader(*page);
        again.insert(again.end(), page->pixels.begin(), page->pixels.end());
        FUZZ_CHECK(again == bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t control = data[0];
    const std::size_t maxPayload = (control & 1) ? kMaxPayload : 64;
    const std::size_t piece = (control >> 1) == 0 ? size : (control >> 1);
    const std::uint8_t* stream = data + 1;
    const std::size_t streamSize = size - 1;

    FrameDecoder decoder(maxPayload);
    std::size_t fed = 0;
    std::size_t consumed = 0;  // bytes of the stream that the returned frames account for
    bool failed = false;
    while (fed < streamSize && !failed) {
        // Each piece in a buffer of its own exact size, so that ASan sees any over-read.
        const std::size_t n = std::min(piece, streamSize - fed);
        std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[n]);
        std::memcpy(chunk.get(), stream + fed, n);
        decoder.feed(chunk.get(), n);
        chunk.reset();
        fed += n;

        Frame frame;
        for (;;) {
            const FrameDecoder::Status st = decoder.next(frame);
            if (st == FrameDecoder::Status::NeedMore) {
                FUZZ_CHECK(!decoder.failed());
                break;
            }
            if (st == FrameDecoder::Status::Error) {
                failed = true;
                break;
            }
            FUZZ_CHECK(frame.payload.size() <= maxPayload);
            const std::vector<std::uint8_t> bytes = frameBytes(frame);
            FUZZ_CHECK(consumed + bytes.size() <= fed);
            FUZZ_CHECK(std::memcmp(bytes.data(), stream + consumed, bytes.size()) == 0);
            consumed += bytes.size();
            checkParsers(frame, bytes);
        }
    }

    if (failed) {
        // The stream cannot be resynchronised: the decoder stays failed whatever comes next.
        FUZZ_CHECK(decoder.failed());
        decoder.feed(data, size);
        Frame frame;
        FUZZ_CHECK(decoder.next(frame) == FrameDecoder::Status::Error);
    } else {
        // What is left over is an incomplete frame: too short for a header, or a header
        // announcing more than arrived.
        const std::size_t rest = streamSize - consumed;
        if (rest >= kHeaderSize) {
            const std::uint8_t* h = stream + consumed;
            const std::size_t len = std::size_t(h[0]) | std::size_t(h[1]) << 8 | std::size_t(h[2]) << 16 |
                                    std::size_t(h[3]) << 24;
            FUZZ_CHECK(len <= maxPayload);
            FUZZ_CHECK(rest < kHeaderSize + len);
        }
    }
    return 0;
}
