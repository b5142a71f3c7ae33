// Scanning through the engine library's C ABI, as the program does it: list the scanners,
// open one with NSOCR_SCAN_OPEN | index, scan into the image object.
#include "nsocr.h"
#include "sane_test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace sanetest;

namespace {

// An engine session with one scanner object.
struct ScanSession {
    ScanSession()
    {
        rc = Engine_InitializeAdvanced(&cfg, &ocr, &img);
        if (rc == 0) rc = Scan_Create(cfg, &scan);
    }
    ~ScanSession()
    {
        Scan_Destroy(scan);
        Engine_Uninitialize();
    }
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // The names text, fetched with the two calls of the text protocol.
    std::u16string names()
    {
        const int len = Scan_Enumerate(scan, nullptr, 0, 0);
        EXPECT_GE(len, 0);
        std::u16string text(static_cast<size_t>(std::max(len, 0)) + 1, u'\0');
        EXPECT_EQ(Scan_Enumerate(scan, text.data(), len + 1, 0), len);
        text.resize(static_cast<size_t>(std::max(len, 0)));
        return text;
    }

    int indexOf(const std::u16string& name)
    {
        const std::vector<std::u16string> list = splitNames(names());
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == name) return static_cast<int>(i);
        return -1;
    }

    int rc = 0;
    int cfg = 0, ocr = 0, img = 0, scan = 0;
};

}  // namespace

TEST(ScanAbi, PnmPageIsOpenedAndScannedIntoTheImage)
{
    writePnm("P5", 64, 48, pattern(64, 48, 1));
    ScanSession s;
    ASSERT_EQ(s.rc, 0);
    const int index = s.indexOf(kPnmName);
    ASSERT_GE(index, 0);
    ASSERT_LT(Scan_Enumerate(s.scan, nullptr, 0, NSOCR_SCAN_OPEN | index), NSOCR_ERROR_FIRST);
    ASSERT_EQ(Scan_ScanToImg(s.scan, s.img, index, NSOCR_SCAN_GREY_ALL_PAGES), 0);
    EXPECT_EQ(Img_GetPageCount(s.img), 1);
    int w = 0, h = 0;
    ASSERT_EQ(Img_GetSize(s.img, &w, &h), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
}

TEST(ScanAbi, FeederFillsTheImageWithEverySheet)
{
    configureTestBackend("scan-source \"Automatic Document Feeder\"\nbr_x 20.0\nbr_y 20.0\n");
    {
        ScanSession s;
        ASSERT_EQ(s.rc, 0);
        const int index = s.indexOf(kTestName);
        ASSERT_GE(index, 0);
        ASSERT_EQ(Scan_ScanToImg(s.scan, s.img, index, NSOCR_SCAN_GREY_ALL_PAGES), 0);
        EXPECT_EQ(Img_GetPageCount(s.img), 10);
    }
    configureTestBackend();
}

TEST(ScanAbi, ScannerPastTheListCannotBeOpened)
{
    ScanSession s;
    ASSERT_EQ(s.rc, 0);
    const int count = static_cast<int>(splitNames(s.names()).size());
    ASSERT_EQ(count, 3);
    EXPECT_EQ(Scan_Enumerate(s.scan, nullptr, 0, NSOCR_SCAN_OPEN | count), NSOCR_ERROR_NO_SCANNER);
    EXPECT_EQ(Scan_ScanToImg(s.scan, s.img, count, NSOCR_SCAN_GREY_ALL_PAGES), NSOCR_ERROR_NO_SCANNER);
    EXPECT_EQ(Img_GetPageCount(s.img), 0);
}
