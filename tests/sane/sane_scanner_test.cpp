// SaneScanners against SANE's own virtual devices: the pnm backend, which scans the file
// /tmp/input.ppm as it is, and the test backend, configured through test.conf. Both are
// reached through a private SANE_CONFIG_DIR whose dll.conf lists only them.
#include "nsocr.h"
#include "sane_scanner.h"
#include "sane_test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using nsocr::Pages;
using nsocr::SaneScanners;
using namespace sanetest;

namespace {

std::vector<std::u16string> listed(SaneScanners& scanners)
{
    std::u16string names;
    EXPECT_EQ(scanners.enumerate(names), 0);
    return splitNames(names);
}

int indexOf(SaneScanners& scanners, const std::u16string& name)
{
    const std::vector<std::u16string> list = listed(scanners);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

int pnmIndex(SaneScanners& scanners) { return indexOf(scanners, kPnmName); }
int testIndex(SaneScanners& scanners) { return indexOf(scanners, kTestName); }

PIX* onlyPage(const Pages& pages)
{
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? nullptr : pages.front().get();
}

}  // namespace

TEST(SaneScanners, ListsBothVirtualBackends)
{
    SaneScanners scanners;
    const std::vector<std::u16string> list = listed(scanners);
    // pnm offers the devices "0" and "1", the test backend one device (test.conf).
    EXPECT_EQ(std::count(list.begin(), list.end(), kPnmName), 2);
    EXPECT_EQ(std::count(list.begin(), list.end(), kTestName), 1);
    EXPECT_EQ(list.size(), 3u);
}

TEST(SaneScanners, IndexOutsideTheListIsNoScanner)
{
    SaneScanners scanners;
    const int count = static_cast<int>(listed(scanners).size());
    Pages pages;
    for (int index : {count, count + 1, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(scanners.open(index), NSOCR_ERROR_NO_SCANNER);
        EXPECT_EQ(scanners.scan(index, pages), NSOCR_ERROR_NO_SCANNER);
    }
    EXPECT_TRUE(pages.empty());
}

TEST(SaneScanners, PnmGreyFileIsScannedPixelForPixel)
{
    const int w = 123, h = 77;  // odd width: rows of a Pix are padded, the file's are not
    const std::vector<unsigned char> grey = pattern(w, h, 1);
    writePnm("P5", w, h, grey);
    SaneScanners scanners;
    const int index = pnmIndex(scanners);
    ASSERT_GE(index, 0);
    ASSERT_EQ(scanners.open(index), 0);
    Pages pages;
    ASSERT_EQ(scanners.scan(index, pages), 0);
    PIX* pix = onlyPage(pages);
    ASSERT_NE(pix, nullptr);
    ASSERT_EQ(pixGetDepth(pix), 8);
    ASSERT_EQ(pixGetWidth(pix), w);
    ASSERT_EQ(pixGetHeight(pix), h);
    // The pnm backend offers 75 to 300 dpi as a list of whole numbers.
    EXPECT_EQ(pixGetXRes(pix), 300);
    EXPECT_EQ(pixGetYRes(pix), 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            pixGetPixel(pix, x, y, &v);
            ASSERT_EQ(v, grey[static_cast<size_t>(y) * w + x]) << x << "," << y;
        }
}

TEST(SaneScanners, PnmColourFileGivesAColourPage)
{
    // The pnm backend has no grey mode to choose: a colour file comes as colour.
    const int w = 40, h = 30;
    const std::vector<unsigned char> rgb = pattern(w, h, 3);
    writePnm("P6", w, h, rgb);
    SaneScanners scanners;
    const int index = pnmIndex(scanners);
    ASSERT_GE(index, 0);
    Pages pages;
    ASSERT_EQ(scanners.scan(index, pages), 0);  // without open() first
    PIX* pix = onlyPage(pages);
    ASSERT_NE(pix, nullptr);
    ASSERT_EQ(pixGetDepth(pix), 32);
    ASSERT_EQ(pixGetWidth(pix), w);
    ASSERT_EQ(pixGetHeight(pix), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            l_int32 r, g, b;
            pixGetRGBPixel(pix, x, y, &r, &g, &b);
            const size_t i = (static_cast<size_t>(y) * w + x) * 3;
            ASSERT_EQ(r, rgb[i]);
            ASSERT_EQ(g, rgb[i + 1]);
            ASSERT_EQ(b, rgb[i + 2]);
        }
}

TEST(SaneScanners, PnmBitmapBecomesBlackAndWhiteGrey)
{
    // P4: one bit a pixel, 1 = black, rows padded to whole bytes. 10 x 2 pixels.
    writePnm("P4", 10, 2, {0b1010'0000, 0b0100'0000, 0b0000'0000, 0b1100'0000});
    SaneScanners scanners;
    const int index = pnmIndex(scanners);
    ASSERT_GE(index, 0);
    Pages pages;
    ASSERT_EQ(scanners.scan(index, pages), 0);
    PIX* pix = onlyPage(pages);
    ASSERT_NE(pix, nullptr);
    ASSERT_EQ(pixGetDepth(pix), 8);
    ASSERT_EQ(pixGetWidth(pix), 10);
    ASSERT_EQ(pixGetHeight(pix), 2);
    const char* const rows[] = {"#.#......#", "........##"};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) {
            l_uint32 v = 0;
            pixGetPixel(pix, x, y, &v);
            const bool black = rows[y][x] == '#';
            EXPECT_EQ(v, black ? 0u : 255u) << x << "," << y;
        }
}

TEST(SaneScanners, PnmScansAgainWithTheDeviceKeptOpen)
{
    SaneScanners scanners;
    const int index = pnmIndex(scanners);
    ASSERT_GE(index, 0);
    ASSERT_EQ(scanners.open(index), 0);
    Pages pages;
    for (int size : {20, 31}) {
        writePnm("P5", size, size, pattern(size, size, 1));
        ASSERT_EQ(scanners.open(index), 0);
        ASSERT_EQ(scanners.scan(index, pages), 0);
        ASSERT_EQ(pages.size(), size == 20 ? 1u : 2u);
        EXPECT_EQ(pixGetWidth(pages.back().get()), size);
    }
}

// Failures come from the pnm backend only: the test backend's forced read errors
// (read-status-code) cancel its reader thread asynchronously, which now and then leaves
// a malloc lock held and hangs the whole process.
TEST(SaneScanners, MissingPnmFileFailsTheScanAndAddsNoPage)
{
    std::remove(kPnmInput);
    SaneScanners scanners;
    const int index = pnmIndex(scanners);
    ASSERT_GE(index, 0);
    ASSERT_EQ(scanners.open(index), 0);
    Pages pages;
    EXPECT_EQ(scanners.scan(index, pages), NSOCR_ERROR_SCAN_FAILED);
    EXPECT_TRUE(pages.empty());
    // The device is usable again once there is something to scan.
    writePnm("P5", 8, 8, pattern(8, 8, 1));
    EXPECT_EQ(scanners.scan(index, pages), 0);
    EXPECT_EQ(pages.size(), 1u);
}

TEST(SaneScanners, FeederGivesEverySheet)
{
    configureTestBackend("scan-source \"Automatic Document Feeder\"\n");
    {
        SaneScanners scanners;
        const int index = testIndex(scanners);
        ASSERT_GE(index, 0);
        Pages pages;
        ASSERT_EQ(scanners.scan(index, pages), 0);
        ASSERT_EQ(pages.size(), 10u);
        for (const nsocr::PixPtr& page : pages) {
            EXPECT_EQ(pixGetDepth(page.get()), 8);
            EXPECT_EQ(pixGetXRes(page.get()), 300);  // the test backend: 1 to 1200 dpi, fixed point
            // 80 x 100 mm at 300 dpi.
            EXPECT_NEAR(pixGetWidth(page.get()), 945, 2);
            EXPECT_NEAR(pixGetHeight(page.get()), 1181, 2);
        }
    }
    configureTestBackend();
}

TEST(SaneScanners, FlatbedGivesOnePage)
{
    SaneScanners scanners;
    const int index = testIndex(scanners);
    ASSERT_GE(index, 0);
    Pages pages;
    ASSERT_EQ(scanners.scan(index, pages), 0);
    EXPECT_EQ(pages.size(), 1u);
}

TEST(SaneScanners, TwoObjectsAliveAtOnceBothWork)
{
    writePnm("P5", 16, 16, pattern(16, 16, 1));
    SaneScanners first;
    const int index = pnmIndex(first);
    ASSERT_GE(index, 0);
    Pages pages;
    {
        SaneScanners second;
        EXPECT_EQ(listed(second), listed(first));
        ASSERT_EQ(second.scan(index, pages), 0);
    }
    // The second one's end closed its device but left SANE to the first.
    ASSERT_EQ(first.scan(index, pages), 0);
    EXPECT_EQ(pages.size(), 2u);
}

TEST(SaneScanners, ObjectsCreatedOnManyThreadsAndDestroyedAtOnce)
{
    // Creation and destruction race with discovery and with each other's sane_exit.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                SaneScanners scanners;
                if (t % 2 == 0) {
                    std::u16string names;
                    EXPECT_EQ(scanners.enumerate(names), 0);
                    EXPECT_FALSE(names.empty());
                }
            });
        for (std::thread& thread : threads) thread.join();
    }
}

TEST(SaneScanners, DestroyedRightAfterCreation)
{
    for (int i = 0; i < 5; ++i) SaneScanners scanners;
    SaneScanners scanners;
    EXPECT_EQ(listed(scanners).size(), 3u);
}

namespace {

// Scans one page from the test backend configured with these test.conf lines.
Pages scanTestDevice(const std::string& conf, int& result)
{
    configureTestBackend(conf);
    Pages pages;
    {
        SaneScanners scanners;
        const int index = testIndex(scanners);
        EXPECT_GE(index, 0);
        result = scanners.scan(index, pages);
    }
    configureTestBackend();
    return pages;
}

bool samePixels(PIX* a, PIX* b)
{
    l_int32 same = 0;
    return a && b && pixEqual(a, b, &same) == 0 && same;
}

}  // namespace

TEST(SaneScanners, EveryDepthAndReadPatternGivesTheSameGreyPage)
{
    const std::string grid = "test-picture \"Grid\"\n";
    int result = -1;
    const Pages reference = scanTestDevice(grid + "depth 8\n", result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(reference.size(), 1u);
    PIX* ref = reference[0].get();
    ASSERT_EQ(pixGetDepth(ref), 8);
    // The grid is black and white: both occur.
    l_uint32 lo = 0, hi = 0;
    pixGetPixel(ref, 0, 0, &lo);
    pixGetPixel(ref, 150, 0, &hi);
    EXPECT_NE(lo, hi);

    const struct {
        const char* name;
        std::string conf;
    } cases[] = {
        {"one bit, 1 = black", "depth 1\n"},
        {"sixteen bits, host byte order", "depth 16\n"},
        {"a few bytes per read", "read-limit true\nread-limit-size 37\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Pages pages = scanTestDevice(grid + c.conf, result);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pixGetDepth(pages[0].get()), 8);
        EXPECT_TRUE(samePixels(pages[0].get(), ref));
    }
}

TEST(SaneScanners, LinePaddingIsDropped)
{
    // ppl-loss: the backend sends lines longer than the pixels they hold.
    int result = -1;
    const Pages reference = scanTestDevice("test-picture \"Grid\"\n", result);
    ASSERT_EQ(result, 0);
    const Pages padded = scanTestDevice("test-picture \"Grid\"\nppl-loss 5\n", result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(padded.size(), 1u);
    PIX* ref = reference[0].get();
    PIX* pix = padded[0].get();
    ASSERT_EQ(pixGetWidth(pix), pixGetWidth(ref) - 5);
    ASSERT_EQ(pixGetHeight(pix), pixGetHeight(ref));
    BOX* box = boxCreate(0, 0, pixGetWidth(pix), pixGetHeight(pix));
    nsocr::PixPtr cropped(pixClipRectangle(ref, box, nullptr));
    boxDestroy(&box);
    EXPECT_TRUE(samePixels(pix, cropped.get()));
}

TEST(SaneScanners, UnknownPageLengthIsReadToTheEnd)
{
    // A hand-scanner announces -1 lines; the test backend then sends an 11 cm wide strip.
    int result = -1;
    const Pages pages = scanTestDevice("hand-scanner true\n", result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pixGetWidth(pages[0].get()), 1299, 2);
    EXPECT_GT(pixGetHeight(pages[0].get()), 0);
}

TEST(SaneScanners, ResolutionIsTheNearestOfferedAndRecorded)
{
    const struct {
        const char* conf;
        int dpi;
    } cases[] = {
        {"resolution_min 400.0\nresolution_max 1200.0\n", 400},
        {"resolution_min 50.0\nresolution_max 150.0\n", 150},
        {"resolution_min 1.0\nresolution_max 1200.0\nresolution_quant 7.0\n", 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conf);
        int result = -1;
        const Pages pages = scanTestDevice(std::string("br_x 10.0\nbr_y 10.0\n") + c.conf, result);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pixGetXRes(pages[0].get()), c.dpi);
        EXPECT_EQ(pixGetYRes(pages[0].get()), c.dpi);
        EXPECT_NEAR(pixGetWidth(pages[0].get()), 10 * c.dpi / 25.4, 2);
    }
}
