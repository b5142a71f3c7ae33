// A scanned page is recognised as soon as the scan ends, and the sheets of a feeder while the
// next ones are still being scanned; Img_OCR takes that job over, and a change of pages in
// between drops it. Scans come from SANE's pnm backend, which delivers the file /tmp/input.ppm
// as the page, and from its test backend's feeder.
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace nsocrtest;
using pagerender::Layout;

namespace {

class ScanRecognition : public ::testing::Test {
protected:
    void SetUp() override
    {
        useSanePnm();
        letter_ = pagerender::render(Layout::Letter);
        ASSERT_EQ(s.rc, 0);
        ASSERT_EQ(Scan_Create(s.cfg, &scan_), 0);
        pnm_ = scannerIndex(scan_, kPnmScanner);
        ASSERT_GE(pnm_, 0);
    }

    void TearDown() override
    {
        Scan_Destroy(scan_);
        std::remove(kPnmInput);
    }

    // Scans the letter. The input file is written right before, as other test programs may use
    // the pnm backend's fixed file too.
    int scanLetter()
    {
        if (!pagerender::savePnm(letter_.image, QString::fromUtf8(kPnmInput)))
            return -1;
        return Scan_ScanToImg(scan_, s.img, pnm_, NSOCR_SCAN_GREY_ALL_PAGES);
    }

    Session s;
    int scan_ = 0;
    int pnm_ = -1;
    pagerender::Page letter_;
};

TEST_F(ScanRecognition, ImgOcrTakesOverTheRecognitionOfTheScan)
{
    ASSERT_FALSE(isError(Scan_Enumerate(scan_, nullptr, 0, NSOCR_SCAN_OPEN | pnm_)));
    ASSERT_EQ(scanLetter(), 0);
    ASSERT_EQ(Img_GetPageCount(s.img), 1);
    EXPECT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_RESULT), NSOCR_ERROR_NO_JOB) << "the early job is not seen";
    EXPECT_EQ(Img_GetBlockCnt(s.img), 0);

    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    std::vector<int> progress;
    ASSERT_EQ(waitForJob(s.img, &progress), 0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_LE(pagerender::charErrorRate(letter_.text(), blockTexts(s.img).join("\r\n")), 0.01);
}

// Sleeps `atLeastMs`, then on until the workers have used no CPU for half a second (at most a
// minute more): a job the workers had begun is over by then, however loaded the machine is.
void waitUntilWorkersRest(qint64 atLeastMs)
{
    QThread::msleep(static_cast<unsigned long>(atLeastMs));
    long before = -1;
    for (int round = 0; round < 120; ++round) {
        long ticks = 0;
        for (pid_t pid : workerPids())
            ticks += cpuTicks(pid);
        if (ticks == before)
            return;
        before = ticks;
        QThread::msleep(500);
    }
}

TEST_F(ScanRecognition, TheScanIsRecognisedBeforeImgOcrIsCalled)
{
    // How long the page takes to recognise here and now.
    const QString dir = testenv::makeDir(QStringLiteral("scan-early"));
    ASSERT_TRUE(pagerender::savePng(letter_.image, dir + "/letter.png"));
    ASSERT_EQ(Img_LoadFile(s.img, (dir + "/letter.png").toUtf8().constData()), 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const qint64 once = clock.elapsed();

    // Left alone for three times that after the scan, the page is recognised already: the
    // job Img_OCR starts is done at its very first query.
    ASSERT_EQ(scanLetter(), 0);
    waitUntilWorkersRest(3 * once);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    EXPECT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_RESULT), 0) << "the scan was not recognised before Img_OCR";
    EXPECT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_PROGRESS), 100);
    ASSERT_EQ(waitForJob(s.img), 0);
    EXPECT_LE(pagerender::charErrorRate(letter_.text(), blockTexts(s.img).join("\r\n")), 0.01);
}

TEST_F(ScanRecognition, PagesChangedAfterTheScanAreTheOnesRecognised)
{
    const QString dir = testenv::makeDir(QStringLiteral("scan-other"));
    const auto columns = pagerender::render(Layout::TwoColumns);
    ASSERT_TRUE(pagerender::savePng(columns.image, dir + "/columns.png"));

    ASSERT_EQ(scanLetter(), 0);
    ASSERT_EQ(Img_Unload(s.img), 0);
    ASSERT_EQ(Img_LoadFile(s.img, (dir + "/columns.png").toUtf8().constData()), 0);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    ASSERT_EQ(waitForJob(s.img), 0);
    EXPECT_LE(pagerender::charErrorRate(columns.text(), blockTexts(s.img).join("\r\n")), 0.01);

    // Cancelling a job taken over from the scan works as for any other.
    ASSERT_EQ(scanLetter(), 0);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    EXPECT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_CANCEL), 0);
    EXPECT_EQ(waitForJob(s.img), NSOCR_ERROR_CANCELLED);
    EXPECT_EQ(Img_GetBlockCnt(s.img), 0);
}

TEST_F(ScanRecognition, FeederSheetsAreRecognisedWhileTheNextAreScanned)
{
    const int feeder = scannerIndex(scan_, kFeederScanner);
    ASSERT_GE(feeder, 0);
    std::vector<std::pair<pid_t, long>> cpuBefore;
    for (pid_t pid : workerPids())
        cpuBefore.emplace_back(pid, cpuTicks(pid));
    ASSERT_EQ(Scan_ScanToImg(scan_, s.img, feeder, NSOCR_SCAN_GREY_ALL_PAGES), 0);
    long during = 0;
    for (const auto& [pid, ticks] : cpuBefore)
        during += cpuTicks(pid) - ticks;
    EXPECT_GT(during, 0) << "no worker recognised a sheet during the scan";
    ASSERT_EQ(Img_GetPageCount(s.img), 10);

    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    std::vector<int> progress;
    ASSERT_EQ(waitForJob(s.img, &progress), 0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    const QStringList pipelined = blockTexts(s.img);

    // The same pages recognised after the scan give the same blocks.
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    EXPECT_EQ(blockTexts(s.img), pipelined);
}

}  // namespace
