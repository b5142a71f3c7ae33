// What recognition reports about each page through the C ABI: the turn it made and the page's
// flags (no text, text running into an edge), on pages as users lay them on the glass and as
// image files describe them, wrong resolution tags included. Turned or not, the text must be
// read right. A single page is shared by two workers (one decides how it lies while the other
// reads it as it lies): text, blocks, turn and flags must be those one worker gives.
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

using namespace nsocrtest;
using pagerender::Layout;

namespace {

struct FactsCase {
    const char* name;
    QImage (*image)();  // the scan
    QString (*text)();  // what it says; empty for no text
    int rotation;       // degrees the engine should turn it
    int flags;
};

pagerender::Page single(int rotation = 0)
{
    return pagerender::render(Layout::SingleText, rotation);
}

const FactsCase kCases[] = {
    {"upright", [] { return single().image; }, [] { return single().text(); }, 0, 0},
    {"upside_down", [] { return single(180).image; }, [] { return single().text(); }, 180, 0},
    {"sideways", [] { return single(90).image; }, [] { return single().text(); }, 270, 0},
    {"upside_down_at_150_dpi", [] { return pagerender::atResolution(single(180).image, 150, 150); },
     [] { return single().text(); }, 180, 0},
    // The file claims twice the resolution the page has: its text looks half as large as it is.
    {"tagged_far_above_its_resolution", [] { return pagerender::atResolution(single().image, 190, 381); },
     [] { return single().text(); }, 0, 0},
    {"upside_down_tagged_far_above", [] { return pagerender::atResolution(single(180).image, 190, 381); },
     [] { return single().text(); }, 180, 0},
    {"tagged_72_dpi_at_300", [] { return pagerender::atResolution(single().image, 300, 72); },
     [] { return single().text(); }, 0, 0},
    {"blank", [] { return pagerender::blank(); }, [] { return QString(); }, 0, NSOCR_PAGE_NO_TEXT},
    {"shifted_right", [] { return pagerender::shiftedRight(single().image, 500); }, [] { return QString(); }, 0,
     NSOCR_PAGE_TEXT_AT_RIGHT},
};

void PrintTo(const FactsCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageFacts : public ::testing::TestWithParam<FactsCase> {};

TEST_P(PageFacts, AreReportedAndTheTextIsReadRight)
{
    const FactsCase& c = GetParam();
    const QString path = testenv::makeDir("facts") + "/" + c.name + ".png";
    ASSERT_TRUE(pagerender::savePng(c.image(), path));
    Session s;
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(Img_GetPageRotation(s.img, 0), NSOCR_ERROR_INVALID_PARAMETER) << "no facts before recognition";
    ASSERT_EQ(Img_LoadFile(s.img, path.toUtf8().constData()), 0);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const QString read = blockTexts(s.img).join("\r\n");
    EXPECT_EQ(Img_GetPageRotation(s.img, 0), c.rotation) << read.toStdString();
    EXPECT_EQ(Img_GetPageFlags(s.img, 0), c.flags);
    if (!c.text().isEmpty()) {
        EXPECT_LE(pagerender::charErrorRate(c.text(), read), 0.01) << read.toStdString();
    }
    EXPECT_EQ(Img_GetPageFlags(s.img, 1), NSOCR_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Img_GetPageRotation(s.img + 1000, 0), NSOCR_ERROR_INVALID_HANDLE);
    Img_Unload(s.img);
    EXPECT_EQ(Img_GetPageFlags(s.img, 0), NSOCR_ERROR_INVALID_PARAMETER) << "facts go with the picture";
}

INSTANTIATE_TEST_SUITE_P(Scans, PageFacts, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Reading {
    QStringList blocks;
    int rotation = 0;
    int flags = 0;
};

class SharedPage : public ::testing::TestWithParam<FactsCase> {};

TEST_P(SharedPage, GivesWhatOneWorkerGives)
{
    const FactsCase& c = GetParam();
    const QString path = testenv::makeDir("shared") + "/" + c.name + ".png";
    ASSERT_TRUE(pagerender::savePng(c.image(), path));
    ScopedWorkers workers(2);
    if (workers.chosen < 2)
        GTEST_SKIP() << "one core";
    Session s;
    ASSERT_EQ(s.rc, 0);
    ASSERT_EQ(Img_LoadFile(s.img, path.toUtf8().constData()), 0);
    std::map<int, Reading> got;
    // Two workers first: the pool of a new session has both loaded, so the page is shared.
    for (int count : {2, 1}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(Engine_SetWorkerCount(count), count);
        std::vector<std::pair<pid_t, long>> cpuBefore;
        for (pid_t pid : workerPids())
            cpuBefore.emplace_back(pid, cpuTicks(pid));
        ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
        got[count] = {blockTexts(s.img), Img_GetPageRotation(s.img, 0), Img_GetPageFlags(s.img, 0)};
        if (count == 2) {
            ASSERT_EQ(cpuBefore.size(), 2u);
            for (const auto& [pid, ticks] : cpuBefore)
                EXPECT_GT(cpuTicks(pid), ticks) << "worker " << pid << " had no part in the page";
        }
    }
    EXPECT_EQ(got[1].rotation, c.rotation);
    EXPECT_EQ(got[2].rotation, got[1].rotation);
    EXPECT_EQ(got[2].flags, got[1].flags);
    EXPECT_EQ(got[2].blocks, got[1].blocks);
    EXPECT_EQ(got[2].blocks.isEmpty(), (c.flags & NSOCR_PAGE_NO_TEXT) != 0);
}

// Upright (the reader's result counts), turned (the decider's), and the pages' flags.
INSTANTIATE_TEST_SUITE_P(Scans, SharedPage,
                         ::testing::Values(kCases[0], kCases[1], kCases[2], kCases[7], kCases[8]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
