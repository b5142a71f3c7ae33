// Recognition through the C ABI on rendered German pages: text, reading order, orientation,
// progress, cancel, a worker that dies, shutting down in the middle of a job. The engine runs
// two workers (where the machine has two cores), so jobs of several pages keep both busy, and
// a single page is shared by both.
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QThread>

#include <csignal>
#include <unistd.h>
#include <map>

using namespace nsocrtest;
using pagerender::Layout;

namespace {

class Recognition : public ::testing::Test {
protected:
    struct File {
        QString path;
        QString text;  // expected, blocks joined by CR LF
    };

    static void SetUpTestSuite()
    {
        const QString dir = testenv::makeDir(QStringLiteral("ocr-pages"));
        const std::pair<const char*, pagerender::Page> pages[] = {
            {"letter", pagerender::render(Layout::Letter)},
            {"columns", pagerender::render(Layout::TwoColumns)},
            {"single-180", pagerender::render(Layout::SingleText, 180)},
            {"letter-90", pagerender::render(Layout::Letter, 90)},
            {"columns-90", pagerender::render(Layout::TwoColumns, 90)},
            // Little ink: one paragraph, upside down (the last page of a job).
            {"short-180", pagerender::renderParagraphs({pagerender::sampleParagraphs().at(0)}, 180)},
        };
        for (const auto& [name, page] : pages) {
            const QString path = dir + "/" + name + ".png";
            ASSERT_TRUE(pagerender::savePng(page.image, path));
            files()[name] = {path, page.text()};
        }
        QImage blank = pagerender::render(Layout::Letter).image;
        blank.fill(Qt::white);
        files()["blank"] = {dir + "/blank.png", {}};
        ASSERT_TRUE(pagerender::savePng(blank, files()["blank"].path));
    }

    static std::map<std::string, File>& files()
    {
        static std::map<std::string, File> f;
        return f;
    }

    void load(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            ASSERT_EQ(Img_LoadFile(s.img, files()[n].path.toUtf8().constData()), 0) << n;
    }

    // Waits until `count` workers are recognising (progress above 0, CPU in use).
    std::vector<pid_t> waitUntilBusy(std::size_t count)
    {
        while (Img_OCR(s.img, 0, 0, NSOCR_OCR_PROGRESS) == 0 &&
               Img_OCR(s.img, 0, 0, NSOCR_OCR_RESULT) == NSOCR_ERROR_PENDING)
            QThread::msleep(10);
        return busyWorkers(s.img, count);
    }

    bool twoWorkers() const { return workers_.chosen == 2; }

    void expectOnePageRecognised()
    {
        Img_Unload(s.img);
        load({"letter"});
        EXPECT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
        EXPECT_LE(pagerender::charErrorRate(files()["letter"].text, blockTexts(s.img).join("\r\n")), 0.01);
    }

    ScopedWorkers workers_{2};
    Session s;
};

TEST_F(Recognition, ReadsEveryPageUprightInReadingOrder)
{
    ASSERT_EQ(s.rc, 0);
    load({"letter", "columns", "single-180", "letter-90"});
    std::vector<std::pair<pid_t, long>> cpuBefore;
    for (pid_t pid : workerPids())
        cpuBefore.emplace_back(pid, cpuTicks(pid));
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    EXPECT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), NSOCR_ERROR_BUSY);
    EXPECT_EQ(Img_GetBlockCnt(s.img), 0) << "no blocks while the job runs";
    std::vector<int> progress;
    ASSERT_EQ(waitForJob(s.img, &progress), 0);
    EXPECT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_RESULT), 0) << "the result stays";
    if (twoWorkers()) {
        ASSERT_EQ(cpuBefore.size(), 2u);
        for (const auto& [pid, ticks] : cpuBefore)
            EXPECT_GT(cpuTicks(pid) - ticks, sysconf(_SC_CLK_TCK) / 10) << "worker " << pid << " recognised no page";
    }

    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);

    const QStringList blocks = blockTexts(s.img);
    ASSERT_EQ(blocks.size(), Img_GetBlockCnt(s.img));
    for (const QString& b : blocks) {
        SCOPED_TRACE(b.toStdString());
        EXPECT_FALSE(b.trimmed().isEmpty());
        EXPECT_FALSE(b.startsWith('\r') || b.startsWith('\n') || b.endsWith('\r') || b.endsWith('\n'));
        EXPECT_FALSE(b.contains("\r\n\r\n")) << "empty line";
        EXPECT_EQ(b.count('\r'), b.count("\r\n"));
        EXPECT_EQ(b.count('\n'), b.count("\r\n"));
    }
    QString expected;
    for (const char* n : {"letter", "columns", "single-180", "letter-90"})
        expected += files()[n].text + "\r\n";
    const QString got = blocks.join("\r\n");
    EXPECT_LE(pagerender::charErrorRate(expected, got), 0.01) << got.toStdString();
}

TEST_F(Recognition, TwoWorkersGiveTheBlocksOfOne)
{
    ASSERT_EQ(s.rc, 0);
    if (!twoWorkers())
        GTEST_SKIP() << "one core";
    // The second job's last page (least ink) is upside down: read as it lies while the columns
    // are still read (the letter lay upright), that reading is dropped once the page is found
    // turned.
    const std::vector<std::vector<const char*>> jobs = {{"columns", "letter", "single-180"},
                                                        {"columns", "letter", "short-180"}};
    for (const auto& job : jobs) {
        Img_Unload(s.img);
        for (const char* n : job)
            ASSERT_EQ(Img_LoadFile(s.img, files()[n].path.toUtf8().constData()), 0) << n;
        std::map<int, QStringList> blocks;
        for (int workers : {1, 2}) {
            ASSERT_EQ(Engine_SetWorkerCount(workers), workers);
            ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0) << workers;
            blocks[workers] = blockTexts(s.img);
        }
        EXPECT_FALSE(blocks[1].isEmpty());
        EXPECT_EQ(blocks[2], blocks[1]) << job.back();
    }
}

// A job over pages it holds takes the page with most ink first: with one worker, the letter
// is read while the blank page before it still waits. Its blocks stay in page order.
TEST_F(Recognition, PageWithMostInkIsReadFirst)
{
    ASSERT_EQ(s.rc, 0);
    ScopedWorkers one{1};
    load({"blank", "letter"});
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    while (Img_GetPageState(s.img, 0) == NSOCR_PAGE_PENDING && Img_GetPageState(s.img, 1) == NSOCR_PAGE_PENDING)
        QThread::msleep(5);
    EXPECT_EQ(Img_GetPageState(s.img, 0), NSOCR_PAGE_PENDING);
    EXPECT_EQ(Img_GetPageState(s.img, 1), NSOCR_PAGE_READ);
    ASSERT_EQ(waitForJob(s.img), 0);
    EXPECT_LE(pagerender::charErrorRate(files()["letter"].text, blockTexts(s.img).join("\r\n")), 0.01);
}

TEST_F(Recognition, BlockTextNeedsRoomForTextAndZero)
{
    ASSERT_EQ(s.rc, 0);
    load({"letter"});
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const int n = Img_GetBlockCnt(s.img);
    ASSERT_GT(n, 0);
    int blk = 0;
    EXPECT_EQ(Img_GetBlock(s.img, n, &blk), NSOCR_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(Img_GetBlock(s.img, 0, &blk), 0);
    const int len = Blk_GetText(blk, nullptr, 0, 0);
    ASSERT_GT(len, 2);

    std::u16string buf(static_cast<std::size_t>(len) + 2, u'#');
    EXPECT_EQ(Blk_GetText(blk, buf.data(), len, 0), NSOCR_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(buf[0], u'\0');
    EXPECT_EQ(buf[static_cast<std::size_t>(len) - 1], u'#') << "written beyond MaxLen";
    EXPECT_EQ(Blk_GetText(blk, buf.data(), 0, 0), NSOCR_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(Blk_GetText(blk, buf.data(), -1, 0), NSOCR_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Blk_GetText(blk, buf.data(), len + 1, 0), len);
    EXPECT_EQ(buf[static_cast<std::size_t>(len)], u'\0');
    EXPECT_EQ(buf[static_cast<std::size_t>(len) + 1], u'#');

    // A new job, or dropping the picture, withdraws the old blocks.
    EXPECT_EQ(Img_Unload(s.img), 0);
    EXPECT_EQ(Img_GetBlockCnt(s.img), 0);
    EXPECT_EQ(Blk_GetText(blk, nullptr, 0, 0), NSOCR_ERROR_INVALID_HANDLE);
}

TEST_F(Recognition, CancelEndsTheJobAndTheNextOneRuns)
{
    ASSERT_EQ(s.rc, 0);
    load({"columns", "letter"});
    // Once at the start, where Tesseract is laying out the pages and does not look at its
    // cancel flag, and once while both workers recognise words.
    for (bool duringWords : {false, true}) {
        SCOPED_TRACE(duringWords ? "during recognition" : "during layout");
        ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
        if (duringWords) {
            ASSERT_EQ(waitUntilBusy(workers_.chosen).size(), static_cast<std::size_t>(workers_.chosen));
        }
        EXPECT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_CANCEL), 0);
        EXPECT_EQ(waitForJob(s.img), NSOCR_ERROR_CANCELLED);
        EXPECT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_RESULT), NSOCR_ERROR_CANCELLED);
        EXPECT_EQ(Img_GetBlockCnt(s.img), 0);
        EXPECT_TRUE(eventually([&] { return workerPids().size() == static_cast<std::size_t>(workers_.chosen); }))
            << "pool not refilled, or a worker left over";
    }
    expectOnePageRecognised();
}

TEST_F(Recognition, WorkerDeathEndsTheJobAndANewWorkerTakesOver)
{
    ASSERT_EQ(s.rc, 0);
    load({"columns", "letter"});
    // One worker is killed while the other recognises the other page.
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    const auto busy = waitUntilBusy(workers_.chosen);
    ASSERT_EQ(busy.size(), static_cast<std::size_t>(workers_.chosen));
    ASSERT_EQ(kill(busy.front(), SIGKILL), 0);
    EXPECT_EQ(waitForJob(s.img), NSOCR_ERROR_WORKER_DIED);
    EXPECT_EQ(Img_GetBlockCnt(s.img), 0);
    EXPECT_TRUE(eventually([&] { return processGone(busy.front()); })) << "the dead worker was not reaped";
    EXPECT_TRUE(eventually([&] { return workerPids().size() == static_cast<std::size_t>(workers_.chosen); }))
        << "the dead worker was not replaced";
    expectOnePageRecognised();

    // Kept workers that die while idle, just before the next job: the job still succeeds.
    const auto idle = workerPids();
    for (pid_t pid : idle)
        ASSERT_EQ(kill(pid, SIGKILL), 0);
    expectOnePageRecognised();
    for (pid_t pid : idle)
        EXPECT_TRUE(eventually([pid] { return processGone(pid); })) << pid;
}

// A single page is shared by two workers: one decides how it lies, the other reads it as it lies.
TEST_F(Recognition, SharedSinglePageEndsOnCancelAndWorkerDeathAsBefore)
{
    ASSERT_EQ(s.rc, 0);
    if (!twoWorkers())
        GTEST_SKIP() << "one core";
    load({"columns"});
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    ASSERT_EQ(busyWorkers(s.img, 2).size(), 2u) << "the page is not shared";
    EXPECT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_CANCEL), 0);
    EXPECT_EQ(waitForJob(s.img), NSOCR_ERROR_CANCELLED);
    EXPECT_EQ(Img_GetBlockCnt(s.img), 0);
    EXPECT_TRUE(eventually([&] { return workerPids().size() == 2u; })) << "pool not refilled, or a worker left over";

    // The worker the page waits for is killed once the other is done: the reader of an upright
    // page, the decider of a turned one (it reads the page turned, the reader was stopped).
    // The turned page is the longer one: its decider then reads alone long enough to be seen so.
    for (const char* name : {"columns", "columns-90"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(eventually(workersIdle, 20000)) << "the new worker never finished loading";
        Img_Unload(s.img);
        load({name});
        pid_t victim = -1;
        for (int attempt = 0; attempt < 8 && victim < 0; ++attempt) {  // the job may end before it is seen
            ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
            victim = soleBusyWorker(s.img);
            if (victim < 0) {
                ASSERT_EQ(waitForJob(s.img), 0);
            }
        }
        ASSERT_GT(victim, 0) << "never only one worker busy";
        ASSERT_EQ(kill(victim, SIGKILL), 0);
        EXPECT_EQ(waitForJob(s.img), NSOCR_ERROR_WORKER_DIED);
        EXPECT_EQ(Img_GetBlockCnt(s.img), 0);
        EXPECT_TRUE(eventually([&] { return processGone(victim); })) << "the dead worker was not reaped";
        EXPECT_TRUE(eventually([&] { return workerPids().size() == 2u; })) << "the dead worker was not replaced";
    }
    expectOnePageRecognised();
}

TEST_F(Recognition, UninitializeStopsARunningJob)
{
    ASSERT_EQ(s.rc, 0);
    load({"columns", "letter"});
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    ASSERT_FALSE(waitUntilBusy(1).empty());
    const auto pids = workerPids();
    EXPECT_EQ(Engine_Uninitialize(), 0);
    s.rc = -1;  // already uninitialised
    for (pid_t pid : pids)
        EXPECT_TRUE(processGone(pid)) << pid;
    EXPECT_TRUE(workerPids().empty());
    EXPECT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_RESULT), NSOCR_ERROR_NOT_INITIALIZED);
}

}  // namespace
