// Feeder scan with recognition. SANE's test backend, in a private configuration, feeds its ten
// sheets (A4, grey, 300 dpi, a test pattern), each read as slowly as a real feeder delivers
// it. The library recognises the sheets while the next ones are scanned; the bench prints the
// time of the scan and the time from the last sheet (the end of the scan) to the block count,
// beside the time the same pages take when recognised after the scan. With the worker pool
// and with one worker.
//
// With "text" as third argument the sheets are five rendered pages of German text, fed by the
// tests' sheet-feeder backend at the same pace: recognition then does a text page's work.
//
//   feeder_bench [repetitions] [seconds per sheet] [text]   (each figure is the best of the runs)
#include "nsocr.h"
#ifdef PAGEVOX_SANE_BACKENDS
#include "page_renderer.h"
#endif

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr double kSheetBytes = 2480.0 * 3508.0;  // A4 at 300 dpi, 8-bit grey
constexpr double kReadBytes = 64.0 * 1024;       // what the library asks for per read

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The test backend's configuration: one device whose feeder holds its ten sheets, read with a
// pause before each piece so that a sheet takes about `sheetSeconds`.
bool configureSane(const QString& dir, double sheetSeconds)
{
    const long delayUs = static_cast<long>(sheetSeconds * 1e6 / (kSheetBytes / kReadBytes));
    const QByteArray conf = "number_of_devices 1\n"
                            "scan-source \"Automatic Document Feeder\"\n"
                            "test-picture \"Color pattern\"\n"
                            "geometry_max 300.0\nbr_x 210.0\nbr_y 297.0\n"
                            "read-delay true\nread-delay-duration " + QByteArray::number(static_cast<qlonglong>(delayUs)) + "\n";
    return writeFile(dir + "/dll.conf", "test\n") && writeFile(dir + "/test.conf", conf);
}

#ifdef PAGEVOX_SANE_BACKENDS
// The sheet-feeder backend's configuration: five rendered pages of text, each under a heading.
bool configureTextSheets(const QString& dir, double sheetSeconds)
{
    const QStringList paragraphs = pagerender::sampleParagraphs();
    QByteArray list;
    for (int i = 0; i < 5; ++i) {
        const auto page = pagerender::renderParagraphs({QStringLiteral("Kapitel %1").arg(i + 1),
                                                        paragraphs[i % paragraphs.size()]});
        const QString path = QStringLiteral("%1/sheet%2.pgm").arg(dir).arg(i + 1);
        if (!pagerender::savePnm(page.image, path))
            return false;
        list += path.toUtf8() + '\n';
    }
    setenv("LD_LIBRARY_PATH", PAGEVOX_SANE_BACKENDS, 1);
    setenv("SHEETFEEDER_SECONDS_PER_SHEET", QByteArray::number(sheetSeconds).constData(), 1);
    return writeFile(dir + "/dll.conf", "sheetfeeder\n") && writeFile(dir + "/sheetfeeder.conf", list);
}
#endif

int waitForJob(int img)
{
    int rc;
    while ((rc = Img_OCR(img, 0, 0, NSOCR_OCR_RESULT)) == NSOCR_ERROR_PENDING)
        usleep(2000);
    return rc;
}

struct Run {
    double scan = 1e9;       // Scan_ScanToImg
    double pipelined = 1e9;  // end of the scan to the block count, sheets recognised while scanned
    double after = 1e9;      // the same pages recognised after the scan
    int pages = 0, blocksPipelined = -1, blocksAfter = -1;
    bool failed = false;
};

double seconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

void measure(int scan, int img, Run& best)
{
    QElapsedTimer t;
    t.start();
    const int src = Scan_ScanToImg(scan, img, 0, NSOCR_SCAN_GREY_ALL_PAGES);
    const double scanned = seconds(t);
    t.restart();
    int rc = src == 0 ? Img_OCR(img, 0, 255, NSOCR_OCR_START) : src;
    if (rc == 0)
        rc = waitForJob(img);
    const int blocks = Img_GetBlockCnt(img);
    const double pipelined = seconds(t);
    t.restart();
    const int arc = rc == 0 ? Img_OCR(img, 0, 255, NSOCR_OCR_RUN_SYNC) : rc;
    const int blocksAfter = Img_GetBlockCnt(img);
    const double after = seconds(t);
    best.failed = best.failed || rc != 0 || arc != 0;
    best.scan = std::min(best.scan, scanned);
    best.pipelined = std::min(best.pipelined, pipelined);
    best.after = std::min(best.after, after);
    best.pages = Img_GetPageCount(img);
    best.blocksPipelined = blocks;
    best.blocksAfter = blocksAfter;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");  // no screen needed
    QGuiApplication app(argc, argv);  // the text pages are drawn with Qt Gui
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const double sheetSeconds = argc > 2 ? std::max(0.0, std::atof(argv[2])) : 1.5;
    const bool text = argc > 3 && std::string(argv[3]) == "text";
    QTemporaryDir dir;
    bool configured = false;
    if (text) {
#ifdef PAGEVOX_SANE_BACKENDS
        configured = dir.isValid() && configureTextSheets(dir.path(), sheetSeconds);
#else
        std::fprintf(stderr, "built without the tests' sheet-feeder backend\n");
        return 1;
#endif
    } else {
        configured = dir.isValid() && configureSane(dir.path(), sheetSeconds);
    }
    if (!configured) {
        std::fprintf(stderr, "cannot write the SANE configuration\n");
        return 1;
    }
    setenv("SANE_CONFIG_DIR", dir.path().toUtf8().constData(), 1);

    int cfg = 0, ocr = 0, img = 0, scan = 0;
    if (const int rc = Engine_InitializeAdvanced(&cfg, &ocr, &img); rc != 0) {
        std::fprintf(stderr, "Engine_InitializeAdvanced: 0x%X\n", static_cast<unsigned>(rc));
        return 1;
    }
    if (Scan_Create(cfg, &scan) != 0 || Scan_Enumerate(scan, nullptr, 0, NSOCR_SCAN_OPEN | 0) > NSOCR_ERROR_FIRST) {
        std::fprintf(stderr, "the feeder's scanner cannot be opened\n");
        Engine_Uninitialize();
        return 1;
    }
    std::printf("Feeder of %s, about %.1f s a sheet. Wall seconds depend on what else runs.\n",
                text ? "five text pages (the tests' sheet-feeder backend)" : "SANE's test backend (its test pattern)",
                sheetSeconds);
    std::printf("%-10s %6s %8s | %22s | %22s | %s\n", "workers", "sheets", "scan s", "last sheet to blocks s",
                "recognised after scan s", "blocks");
    for (int workers : {0, 1}) {
        const int n = Engine_SetWorkerCount(workers);
        Run best;
        for (int r = 0; r < reps; ++r) {
            // Opened anew for every run: the sheet feeder is filled again when it is opened.
            Scan_Destroy(scan);
            if (Scan_Create(cfg, &scan) != 0 || Scan_Enumerate(scan, nullptr, 0, NSOCR_SCAN_OPEN | 0) > NSOCR_ERROR_FIRST) {
                best.failed = true;
                break;
            }
            measure(scan, img, best);
        }
        std::printf("%-10d %6d %8.2f | %22.2f | %22.2f | %d / %d%s\n", n, best.pages, best.scan, best.pipelined,
                    best.after, best.blocksPipelined, best.blocksAfter, best.failed ? "  (library error)" : "");
    }
    Scan_Destroy(scan);
    Engine_Uninitialize();
    return 0;
}
