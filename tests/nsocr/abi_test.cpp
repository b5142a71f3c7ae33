// The engine's C ABI without recognition: handle checks in every state, loading image files,
// missing language data, scanner handles on a SANE set-up without devices.
#include "document_files.h"
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "test_env.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <QFile>
#include <QPainter>

#include <cstdlib>
#include <functional>

using namespace nsocrtest;

namespace {

// One ABI call to run, the label printed when its result is wrong, and the result it must return.
struct Call {
    const char* name;
    std::function<int()> call;
    int expected;
};

// Runs the calls in the given order, so a call may rely on state left by an earlier one, such as a
// second Scan_Destroy after the first. EXPECT rather than ASSERT lets every call run even after a
// mismatch.
void expectResults(const std::vector<Call>& calls)
{
    for (const auto& c : calls)
        EXPECT_EQ(c.call(), c.expected) << c.name;
}

// A small grey page with a few words, at 300 dpi.
QImage smallPage(int w = 600, int h = 200)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    // 11811 dots per metre is 300 dpi, since 300 / 0.0254 m comes to about 11811.
    img.setDotsPerMeterX(11811);
    img.setDotsPerMeterY(11811);
    img.fill(255);
    QPainter p(&img);
    p.drawText(20, 100, QStringLiteral("Grüße"));
    return img;
}

// Calls with well-formed arguments naming objects of an engine that is not running.
std::vector<Call> callsOnStaleHandles(int cfg, int img, int expected)
{
    // The lambdas capture these by value, and the mutable ones write into their own copies, so
    // only return codes are checked here.
    int w = 0, h = 0, out = 0;
    char16_t buf[8] = {};
    // Scanner and block handles are passed as img + 1, a number other than cfg and img. With cfg 1
    // and img 3 that gives 4.
    return {
        {"Scan_Create", [=]() mutable { return Scan_Create(cfg, &out); }, expected},
        {"Scan_Destroy", [=] { return Scan_Destroy(img + 1); }, expected},
        {"Scan_Enumerate", [=]() mutable { return Scan_Enumerate(img + 1, buf, 8, 0); }, expected},
        {"Scan_ScanToImg", [=] { return Scan_ScanToImg(img + 1, img, 0, NSOCR_SCAN_GREY_ALL_PAGES); }, expected},
        {"Img_LoadFile", [=] { return Img_LoadFile(img, "/nonexistent.png"); }, expected},
        {"Img_GetSize", [=]() mutable { return Img_GetSize(img, &w, &h); }, expected},
        {"Img_GetPageCount", [=] { return Img_GetPageCount(img); }, expected},
        {"Img_Unload", [=] { return Img_Unload(img); }, expected},
        {"Img_OCR start", [=] { return Img_OCR(img, 0, 255, NSOCR_OCR_START); }, expected},
        {"Img_OCR result", [=] { return Img_OCR(img, 0, 0, NSOCR_OCR_RESULT); }, expected},
        {"Img_OCR progress", [=] { return Img_OCR(img, 0, 0, NSOCR_OCR_PROGRESS); }, expected},
        {"Img_OCR cancel", [=] { return Img_OCR(img, 0, 0, NSOCR_OCR_CANCEL); }, expected},
        {"Img_GetBlockCnt", [=] { return Img_GetBlockCnt(img); }, expected},
        {"Img_GetBlock", [=]() mutable { return Img_GetBlock(img, 0, &out); }, expected},
        {"Blk_GetText", [=]() mutable { return Blk_GetText(img + 1, buf, 8, 0); }, expected},
    };
}

}  // namespace

TEST(EngineAbi, EveryCallFailsCleanlyBeforeInitAndAfterUninit)
{
    // With no engine started, handles 1 and 3 must get NOT_INITIALIZED rather than INVALID_HANDLE.
    expectResults(callsOnStaleHandles(1, 3, NSOCR_ERROR_NOT_INITIALIZED));
    EXPECT_EQ(Engine_Uninitialize(), NSOCR_ERROR_NOT_INITIALIZED);

    int cfg = 0, img = 0;
    {
        // Leaving this block ends the Session, after which no worker process may remain.
        Session s;
        ASSERT_EQ(s.rc, 0);
        cfg = s.cfg, img = s.img;
        // Engine_SetWorkerCount(0) returns the count it chose, which must equal the number of
        // running worker processes.
        EXPECT_EQ(workerPids().size(), static_cast<std::size_t>(Engine_SetWorkerCount(0))) << "one worker a core";
        EXPECT_EQ(Engine_SetWorkerCount(-1), NSOCR_ERROR_INVALID_PARAMETER);
    }
    EXPECT_TRUE(workerPids().empty()) << "the worker outlived Engine_Uninitialize";
    // Handles kept from the ended session get the same answer as before any engine existed.
    expectResults(callsOnStaleHandles(cfg, img, NSOCR_ERROR_NOT_INITIALIZED));

    // Handles of an earlier engine do not name objects of the next one.
    Session again;
    ASSERT_EQ(again.rc, 0);
    // The new engine must hand out a different image number, or the stale-handle check below could
    // not tell old objects from new.
    EXPECT_NE(again.img, img);
    // While an engine runs, numbers from the earlier one are INVALID_HANDLE rather than
    // NOT_INITIALIZED.
    expectResults(callsOnStaleHandles(cfg, img, NSOCR_ERROR_INVALID_HANDLE));
}

TEST(EngineAbi, BadArgumentsAreErrorResults)
{
    Session s;
    ASSERT_EQ(s.rc, 0);
    // Seeding w and h with 7 and buf with 'x' lets the checks after the table see what the failed
    // calls wrote.
    int out = -1, w = 7, h = 7;
    char16_t buf[4] = {u'x', u'x', u'x', u'x'};
    const int img = s.img, cfg = s.cfg;
    // These calls run on an image with no picture and no job. The lambdas capture by reference, so
    // the size call writes into w and h. A page count or block count of nothing is 0, not an
    // error.
    expectResults({
        {"init without outputs", [] { return Engine_InitializeAdvanced(nullptr, nullptr, nullptr); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"image call on the cfg handle", [&] { return Img_GetPageCount(cfg); }, NSOCR_ERROR_INVALID_HANDLE},
        {"image call on handle 0", [&] { return Img_GetPageCount(0); }, NSOCR_ERROR_INVALID_HANDLE},
        {"scanner from the image handle", [&] { return Scan_Create(img, &out); }, NSOCR_ERROR_INVALID_HANDLE},
        {"scanner without output", [&] { return Scan_Create(cfg, nullptr); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"destroy unknown scanner", [&] { return Scan_Destroy(-5); }, NSOCR_ERROR_INVALID_HANDLE},
        {"enumerate unknown scanner", [&] { return Scan_Enumerate(img, buf, 4, 0); }, NSOCR_ERROR_INVALID_HANDLE},
        {"load without a name", [&] { return Img_LoadFile(img, nullptr); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"size without outputs", [&] { return Img_GetSize(img, nullptr, &h); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"size of no picture", [&] { return Img_GetSize(img, &w, &h); }, NSOCR_ERROR_NO_IMAGE},
        {"page count of no picture", [&] { return Img_GetPageCount(img); }, 0},
        {"recognise no picture", [&] { return Img_OCR(img, 0, 255, NSOCR_OCR_START); }, NSOCR_ERROR_NO_IMAGE},
        {"result without a job", [&] { return Img_OCR(img, 0, 0, NSOCR_OCR_RESULT); }, NSOCR_ERROR_NO_JOB},
        {"unknown Img_OCR flags", [&] { return Img_OCR(img, 0, 0, 9); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"steps backwards", [&] { return Img_OCR(img, 5, 2, NSOCR_OCR_START); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"block count without a job", [&] { return Img_GetBlockCnt(img); }, 0},
        {"block 0 of none", [&] { return Img_GetBlock(img, 0, &out); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"block -1", [&] { return Img_GetBlock(img, -1, &out); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"block without output", [&] { return Img_GetBlock(img, 0, nullptr); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"text of the image handle", [&] { return Blk_GetText(img, buf, 4, 0); }, NSOCR_ERROR_INVALID_HANDLE},
        {"text length of handle 0", [&] { return Blk_GetText(0, nullptr, 0, 0); }, NSOCR_ERROR_INVALID_HANDLE},
    });
    // The size call on no picture set its outputs to 0, even though it failed.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // The failed text call writes only a terminator into buf[0], and buf[1] still holding 'x'
    // shows that nothing more was written.
    EXPECT_EQ(buf[0], u'\0') << "a failed text call leaves an empty text";
    EXPECT_EQ(buf[1], u'x');
}

TEST(EngineAbi, LoadsEveryPageOfEachFormat)
{
    Session s;
    ASSERT_EQ(s.rc, 0);
    const QString dir = testenv::makeDir(QStringLiteral("formats"));
    const QImage page = smallPage();
    ASSERT_TRUE(pagerender::savePng(page, dir + "/grey.png"));
    ASSERT_TRUE(pagerender::savePnm(page, dir + "/grey.pnm"));
    // Each format goes through a separate path: grey PNG, PNM, RGB JPEG and 1-bit PNG.
    ASSERT_TRUE(page.convertToFormat(QImage::Format_RGB32).save(dir + "/colour.jpg", "JPG"));
    ASSERT_TRUE(page.convertToFormat(QImage::Format_Mono).save(dir + "/mono.png", "PNG"));
    // Three TIFF pages of different sizes.
    QList<QImage> sizes;
    for (int i = 0; i < 3; ++i) {
        // The TIFF pages are 400, 500 and 600 wide and all 300 high, so the first page's size can
        // be told apart.
        sizes.append(QImage(400 + 100 * i, 300, QImage::Format_Grayscale8));
        sizes.last().fill(QColor(200, 200, 200));
    }
    ASSERT_TRUE(docfiles::writeTiff(dir + "/three.tif", sizes));
    QFile junk(dir + "/junk.png");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A PNG signature followed by text gets past a check of the file kind, but decoding it fails.
    junk.write("\x89PNG\r\n\x1a\n but nothing else");
    junk.close();

    struct Row {
        const char* file;
        int result;
        int pagesAfter;
    };
    // pagesAfter is a running total because Img_LoadFile appends pages. The TIFF gives 3, each
    // picture adds one, for 7 in all, and failed loads leave it at 7.
    const Row rows[] = {
        {"three.tif", 0, 3},  {"grey.png", 0, 4},   {"grey.pnm", 0, 5},       {"colour.jpg", 0, 6},
        {"mono.png", 0, 7},   {"junk.png", NSOCR_ERROR_LOAD_FAILED, 7},      {"missing.png", NSOCR_ERROR_LOAD_FAILED, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        EXPECT_EQ(Img_LoadFile(s.img, (dir + "/" + r.file).toUtf8().constData()), r.result);
        EXPECT_EQ(Img_GetPageCount(s.img), r.pagesAfter);
        int w = 0, h = 0;
        EXPECT_EQ(Img_GetSize(s.img, &w, &h), 0);
        // The size stays that of the first page, the 400×300 TIFF page, even after loading
        // smallPage's 600×200 pictures.
        EXPECT_EQ(w, 400) << "the size is the first page's";
        EXPECT_EQ(h, 300);
    }
    // Unload empties the page list. A size query then fails with NO_IMAGE and resets both outputs
    // from 1 to 0.
    EXPECT_EQ(Img_Unload(s.img), 0);
    EXPECT_EQ(Img_GetPageCount(s.img), 0);
    int w = 1, h = 1;
    EXPECT_EQ(Img_GetSize(s.img, &w, &h), NSOCR_ERROR_NO_IMAGE);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(EngineAbi, MissingLanguageDataFailsInitialisation)
{
    // The language files in this system directory are linked into each test directory.
    const QString system = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
    struct Row {
        const char* name;
        QStringList files;
    };
    const Row rows[] = {
        {"empty", {}},
        {"orientation only", {"osd.traineddata"}},
        {"German only", {"deu.traineddata"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // &r - rows is the row's index, 0 to 2, so each row gets its own directory.
        const QString dir = testenv::makeDir(QStringLiteral("tessdata-") + QString::number(&r - rows));
        for (const QString& f : r.files)
            ASSERT_TRUE(QFile::link(system + "/" + f, dir + "/" + f));
        // Points initialisation at the partial directory, overwriting any earlier value.
        setenv("TESSDATA_PREFIX", dir.toUtf8().constData(), 1);
        int cfg = -1, ocr = -1, img = -1;
        // None of these sets is enough, so initialisation fails with LANGUAGE_DATA.
        EXPECT_EQ(Engine_InitializeAdvanced(&cfg, &ocr, &img), NSOCR_ERROR_LANGUAGE_DATA);
        // Cleared before the next row and before the final Session, which relies on the default
        // data path.
        unsetenv("TESSDATA_PREFIX");
        // A failed initialisation leaves no engine and no running worker.
        EXPECT_EQ(Img_GetPageCount(img), NSOCR_ERROR_NOT_INITIALIZED);
        EXPECT_TRUE(workerPids().empty());
    }
    Session s;
    EXPECT_EQ(s.rc, 0) << "the default data path serves once TESSDATA_PREFIX is gone";
}

TEST(EngineAbi, ScannerHandlesAndIndices)
{
    // Set up before the Session so that the scanner list comes from SANE's pnm backend.
    useSanePnm();
    Session s;
    ASSERT_EQ(s.rc, 0);
    int scan = 0;
    ASSERT_EQ(Scan_Create(s.cfg, &scan), 0);
    // A null buffer of size 0 asks only for the length of the device-name text, not counting the
    // terminator.
    const int len = Scan_Enumerate(scan, nullptr, 0, 0);
    ASSERT_GT(len, 0) << "the pnm backend's devices";
    std::u16string names(static_cast<std::size_t>(len) + 1, u'#');
    // A buffer of exactly len units has no room for the terminator, so the call fails. It still
    // writes '\0' at names[0], leaving an empty text.
    EXPECT_EQ(Scan_Enumerate(scan, names.data(), len, 0), NSOCR_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(names[0], u'\0');
    // With len + 1 units the names fit, and the call returns their length.
    EXPECT_EQ(Scan_Enumerate(scan, names.data(), len + 1, 0), len);
    // The order matters here: the page count is checked after the failed scans, and the scanner is
    // destroyed twice before it is enumerated.
    expectResults({
        {"unknown flags", [&] { return Scan_Enumerate(scan, nullptr, 0, 0x400); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"open beyond the list", [&] { return Scan_Enumerate(scan, nullptr, 0, NSOCR_SCAN_OPEN | 99); }, NSOCR_ERROR_NO_SCANNER},
        {"scan beyond the list", [&] { return Scan_ScanToImg(scan, s.img, 99, NSOCR_SCAN_GREY_ALL_PAGES); }, NSOCR_ERROR_NO_SCANNER},
        {"scan index -1", [&] { return Scan_ScanToImg(scan, s.img, -1, NSOCR_SCAN_GREY_ALL_PAGES); }, NSOCR_ERROR_NO_SCANNER},
        {"scan with unknown flags", [&] { return Scan_ScanToImg(scan, s.img, 0, 3); }, NSOCR_ERROR_INVALID_PARAMETER},
        {"scan into the cfg handle", [&] { return Scan_ScanToImg(scan, s.cfg, 0, NSOCR_SCAN_GREY_ALL_PAGES); }, NSOCR_ERROR_INVALID_HANDLE},
        {"pages after failed scans", [&] { return Img_GetPageCount(s.img); }, 0},
        {"destroy", [&] { return Scan_Destroy(scan); }, 0},
        {"destroy again", [&] { return Scan_Destroy(scan); }, NSOCR_ERROR_INVALID_HANDLE},
        {"enumerate destroyed", [&] { return Scan_Enumerate(scan, nullptr, 0, 0); }, NSOCR_ERROR_INVALID_HANDLE},
    });
}

TEST(EngineAbi, PageBeyondTheWorkersLimitIsRefusedUpFront)
{
    Session s;
    ASSERT_EQ(s.rc, 0);
    const QByteArray wide = (testenv::makeDir(QStringLiteral("wide")) + "/wide.png").toUtf8();
    // A page 20001 pixels wide loads without error. The width limit is only checked when
    // recognition is started.
    PIX* pix = pixCreate(20001, 8, 8);
    ASSERT_EQ(pixWrite(wide.constData(), pix, IFF_PNG), 0);
    pixDestroy(&pix);
    ASSERT_EQ(Img_LoadFile(s.img, wide.constData()), 0);
    // Taking the worker PIDs beforehand shows that the refusal neither ends nor replaces a worker.
    const auto before = workerPids();
    EXPECT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), NSOCR_ERROR_PAGE_TOO_LARGE);
    EXPECT_EQ(workerPids(), before) << "the worker is kept";
}
