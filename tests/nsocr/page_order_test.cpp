// The order in which a job's lanes take pages it holds in full: most ink first, ties in
// reading order, ink counted from dark pixels only.
#include "lib/page_order.h"

#include <gtest/gtest.h>

using namespace nsocr;

namespace {

// A white 8-bit page of 400 x 400 with a filled rectangle of grey `value`, `w` x `h`.
PIX* pageWith(int w, int h, int value)
{
    PIX* pix = pixCreate(400, 400, 8);
    pixSetAllArbitrary(pix, 255);
    if (w > 0 && h > 0) {
        BOX* box = boxCreate(20, 20, w, h);
        pixSetInRectArbitrary(pix, box, static_cast<l_uint32>(value));
        boxDestroy(&box);
    }
    return pix;
}

}  // namespace

TEST(PageOrder, MostWorkFirstTiesInReadingOrder)
{
    const struct {
        std::vector<std::uint64_t> work;
        std::vector<std::size_t> order;
    } cases[] = {
        {{3, 9, 5}, {1, 2, 0}},
        {{4, 4, 1, 4}, {0, 1, 3, 2}},
        {{1, 2, 3, 4}, {3, 2, 1, 0}},
        {{0, 0}, {0, 1}},
        {{7}, {0}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mostWorkFirst(c.work), c.order) << ::testing::PrintToString(c.work);
}

TEST(PageOrder, PagesWithMoreDarkInkComeFirst)
{
    PIX* pages[] = {
        pageWith(0, 0, 0),       // blank
        pageWith(360, 360, 200), // light grey all over: no ink
        pageWith(40, 40, 0),     // a little dark ink
        pageWith(200, 100, 30),  // more
    };
    std::vector<std::uint64_t> ink;
    for (PIX* p : pages)
        ink.push_back(inkOf(p));
    EXPECT_EQ(ink[0], 0u);
    EXPECT_EQ(ink[1], 0u);
    EXPECT_EQ(ink[2], 100u);  // 40 x 40 sampled every fourth pixel each way
    EXPECT_EQ(mostWorkFirst(ink), (std::vector<std::size_t>{3, 2, 0, 1}));
    for (PIX*& p : pages)
        pixDestroy(&p);
}
