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

namespace {

std::u16string deviceId(int scan, int index)
{
    const int len = Scan_GetDeviceId(scan, index, nullptr, 0);
    if (len < 0 || len > NSOCR_ERROR_FIRST) return {};
    std::u16string id(static_cast<size_t>(len) + 1, u'\0');
    EXPECT_EQ(Scan_GetDeviceId(scan, index, id.data(), len + 1), len);
    id.resize(static_cast<size_t>(len));
    return id;
}

}  // namespace

TEST(ScanAbi, DeviceIdsAreUniqueAndFindTheirDeviceAfterDiscoveringAnew)
{
    writePnm("P5", 64, 48, pattern(64, 48, 1));
    ScanSession s;
    ASSERT_EQ(s.rc, 0);
    const std::u16string before = s.names();
    const int count = static_cast<int>(splitNames(before).size());
    std::vector<std::u16string> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(deviceId(s.scan, i));
        EXPECT_FALSE(ids.back().empty());
        EXPECT_EQ(std::count(ids.begin(), ids.end(), ids.back()), 1) << "ids must tell devices apart";
    }
    const int pnm = s.indexOf(kPnmName);
    ASSERT_GE(pnm, 0);
    ASSERT_LT(Scan_Enumerate(s.scan, nullptr, 0, NSOCR_SCAN_OPEN | pnm), NSOCR_ERROR_FIRST);

    ASSERT_EQ(Scan_Rediscover(s.scan), 0);
    EXPECT_EQ(s.names(), before);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(Scan_FindDevice(s.scan, ids[i].c_str()), i);
    // The device opened before the new discovery is still the one scanned.
    ASSERT_EQ(Scan_ScanToImg(s.scan, s.img, Scan_FindDevice(s.scan, ids[pnm].c_str()), NSOCR_SCAN_GREY_ALL_PAGES), 0);
    int w = 0, h = 0;
    ASSERT_EQ(Img_GetSize(s.img, &w, &h), 0);
    EXPECT_EQ(w, 64);

    struct Case {
        const char* what;
        int result;
        int expected;
    };
    const Case cases[] = {
        {"unknown id", Scan_FindDevice(s.scan, u"usb:gone"), NSOCR_ERROR_NO_SCANNER},
        {"empty id", Scan_FindDevice(s.scan, u""), NSOCR_ERROR_NO_SCANNER},
        {"no id", Scan_FindDevice(s.scan, nullptr), NSOCR_ERROR_INVALID_PARAMETER},
        {"index past the list", Scan_GetDeviceId(s.scan, count, nullptr, 0), NSOCR_ERROR_NO_SCANNER},
        {"negative index", Scan_GetDeviceId(s.scan, -1, nullptr, 0), NSOCR_ERROR_NO_SCANNER},
        {"bad handle", Scan_Rediscover(s.scan + 1000), NSOCR_ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}
