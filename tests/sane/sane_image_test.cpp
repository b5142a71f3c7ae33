#include "sane_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

using nsocr::pageFromFrames;
using nsocr::SaneFrame;

namespace {

SaneFrame frame(SANE_Frame format, int depth, int pixels, int bytesPerLine, int lines, std::vector<unsigned char> data,
                bool last = true)
{
    SaneFrame f;
    f.params.format = format;
    f.params.last_frame = last ? SANE_TRUE : SANE_FALSE;
    f.params.depth = depth;
    f.params.pixels_per_line = pixels;
    f.params.bytes_per_line = bytesPerLine;
    f.params.lines = lines;
    f.data = std::move(data);
    return f;
}

// Frame type 11, SANE's JPEG frame, which sane.h does not name: no valid enum value.
SANE_Frame jpegFrame()
{
    SANE_Frame f;
    const std::underlying_type_t<SANE_Frame> v = 11;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

std::vector<unsigned char> native16(std::initializer_list<uint16_t> samples)
{
    std::vector<unsigned char> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), std::data(samples), bytes.size());
    return bytes;
}

// Rows of a grey page as numbers.
std::vector<std::vector<unsigned>> greyRows(PIX* pix)
{
    std::vector<std::vector<unsigned>> rows;
    for (int y = 0; y < pixGetHeight(pix); ++y) {
        auto& row = rows.emplace_back();
        for (int x = 0; x < pixGetWidth(pix); ++x) {
            l_uint32 v = 0;
            pixGetPixel(pix, x, y, &v);
            row.push_back(v);
        }
    }
    return rows;
}

using Rows = std::vector<std::vector<unsigned>>;

}  // namespace

TEST(SaneImage, GreyFramesToEightBits)
{
    const struct {
        const char* name;
        SaneFrame frame;
        Rows rows;
    } cases[] = {
        {"8 bits", frame(SANE_FRAME_GRAY, 8, 3, 3, 2, {0, 128, 255, 1, 2, 3}), {{0, 128, 255}, {1, 2, 3}}},
        {"8 bits, padded lines", frame(SANE_FRAME_GRAY, 8, 2, 4, 2, {10, 20, 99, 99, 30, 40, 99, 99}),
         {{10, 20}, {30, 40}}},
        {"1 bit, 1 is black, bits from the top", frame(SANE_FRAME_GRAY, 1, 10, 2, 1, {0b1000'0001, 0b0100'0000}),
         {{0, 255, 255, 255, 255, 255, 255, 0, 255, 0}}},
        {"16 bits, high byte", frame(SANE_FRAME_GRAY, 16, 3, 6, 1, native16({0xFFFF, 0x1234, 0x00FF})),
         {{255, 0x12, 0}}},
        {"unknown length: lines from the data", frame(SANE_FRAME_GRAY, 8, 2, 2, -1, {1, 2, 3, 4, 5, 6}),
         {{1, 2}, {3, 4}, {5, 6}}},
        {"unknown length: a partial last line dropped", frame(SANE_FRAME_GRAY, 8, 2, 2, -1, {1, 2, 3}), {{1, 2}}},
        {"more data than announced", frame(SANE_FRAME_GRAY, 8, 2, 2, 1, {1, 2, 3, 4}), {{1, 2}}},
        {"less data than announced", frame(SANE_FRAME_GRAY, 8, 2, 2, 5, {1, 2, 3, 4}), {{1, 2}, {3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SaneFrame> frames{c.frame};
        nsocr::PixPtr pix = pageFromFrames(frames, 300);
        ASSERT_NE(pix, nullptr);
        EXPECT_EQ(pixGetDepth(pix.get()), 8);
        EXPECT_EQ(pixGetXRes(pix.get()), 300);
        EXPECT_EQ(pixGetYRes(pix.get()), 300);
        EXPECT_EQ(greyRows(pix.get()), c.rows);
    }
}

TEST(SaneImage, ColourFromOneFrameOrThree)
{
    const std::vector<unsigned char> rgb{255, 0, 0, 0, 255, 0, 1, 2, 3, 0, 0, 255};  // 2 x 2
    const struct {
        const char* name;
        std::vector<SaneFrame> frames;
    } cases[] = {
        {"RGB", {frame(SANE_FRAME_RGB, 8, 2, 6, 2, rgb)}},
        {"RGB, padded lines", {frame(SANE_FRAME_RGB, 8, 2, 7, 2, {255, 0, 0, 0, 255, 0, 9, 1, 2, 3, 0, 0, 255, 9})}},
        {"RGB, 16 bits",
         {frame(SANE_FRAME_RGB, 16, 2, 12, 2,
                native16({0xFF00, 0, 0, 0, 0xFFFF, 0, 0x0100, 0x0200, 0x03FF, 0, 0, 0xFF00}))}},
        {"three frames in any order",
         {frame(SANE_FRAME_GREEN, 8, 2, 2, 2, {0, 255, 2, 0}, false),
          frame(SANE_FRAME_BLUE, 8, 2, 2, 2, {0, 0, 3, 255}, false),
          frame(SANE_FRAME_RED, 8, 2, 2, 2, {255, 0, 1, 0})}},
    };
    const l_int32 expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {1, 2, 3}, {0, 0, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nsocr::PixPtr pix = pageFromFrames(c.frames, 150);
        ASSERT_NE(pix, nullptr);
        ASSERT_EQ(pixGetDepth(pix.get()), 32);
        ASSERT_EQ(pixGetWidth(pix.get()), 2);
        ASSERT_EQ(pixGetHeight(pix.get()), 2);
        EXPECT_EQ(pixGetXRes(pix.get()), 150);
        for (int i = 0; i < 4; ++i) {
            l_int32 r, g, b;
            pixGetRGBPixel(pix.get(), i % 2, i / 2, &r, &g, &b);
            EXPECT_EQ(r, expected[i][0]) << i;
            EXPECT_EQ(g, expected[i][1]) << i;
            EXPECT_EQ(b, expected[i][2]) << i;
        }
    }
}

TEST(SaneImage, FramesThatMakeNoImage)
{
    const struct {
        const char* name;
        std::vector<SaneFrame> frames;
    } cases[] = {
        {"no frames", {}},
        {"no data", {frame(SANE_FRAME_GRAY, 8, 2, 2, -1, {})}},
        {"less than a line", {frame(SANE_FRAME_GRAY, 8, 4, 4, 1, {1, 2})}},
        {"depth 4", {frame(SANE_FRAME_GRAY, 4, 2, 1, 1, {0x12})}},
        {"lines shorter than their pixels", {frame(SANE_FRAME_GRAY, 8, 4, 2, 1, {1, 2})}},
        {"RGB lines shorter than their pixels", {frame(SANE_FRAME_RGB, 8, 2, 4, 1, {1, 2, 3, 4})}},
        {"zero width", {frame(SANE_FRAME_GRAY, 8, 0, 2, 1, {1, 2})}},
        {"two frames of one colour",
         {frame(SANE_FRAME_RED, 8, 1, 1, 1, {1}, false), frame(SANE_FRAME_RED, 8, 1, 1, 1, {1}, false),
          frame(SANE_FRAME_BLUE, 8, 1, 1, 1, {1})}},
        {"a colour frame missing",
         {frame(SANE_FRAME_RED, 8, 1, 1, 1, {1}, false), frame(SANE_FRAME_BLUE, 8, 1, 1, 1, {1})}},
        {"grey and RGB together", {frame(SANE_FRAME_GRAY, 8, 1, 1, 1, {1}, false), frame(SANE_FRAME_RGB, 8, 1, 3, 1, {1, 2, 3})}},
        {"compressed frame", {frame(jpegFrame(), 8, 1, 1, 1, {1})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageFromFrames(c.frames, 300), nullptr);
    }
}
