// Character error rates on pages set in Fraktur (rendered with fonts-blankenburg, the long s
// within words) and on German pages in Latin letters: each single Tesseract model reading the
// page alone (automatic layout, one thread), and libnsocr, which looks at each page to choose
// its model. Then each page's script as the orientation detection finds it at full size and
// halved once and twice, with its confidence and time. The long s counts as s in every reading. Also the time and memory loading the
// Fraktur model adds to a recognition worker.
//
//   fraktur_bench
#include "nsocr.h"
#include "page_renderer.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct BenchPage {
    const char* name;
    pagerender::Page page;
};

QString modern(QString text)
{
    return text.replace(QChar(0x017F), QLatin1Char('s'));
}

double modelCer(const QString& png, const char* model, const QString& expected)
{
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, model) != 0)
        return -1;
    api.SetPageSegMode(tesseract::PSM_AUTO);
    PIX* pix = pixRead(png.toUtf8().constData());
    if (!pix)
        return -1;
    api.SetImage(pix);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    pixDestroy(&pix);
    return pagerender::charErrorRate(expected, modern(QString::fromUtf8(text.get())));
}

double programCer(int img, const QString& png, const QString& expected)
{
    Img_Unload(img);
    if (Img_LoadFile(img, png.toUtf8().constData()) != 0 || Img_OCR(img, 0, 255, NSOCR_OCR_RUN_SYNC) != 0)
        return -1;
    QStringList blocks;
    for (int i = 0, n = Img_GetBlockCnt(img); i < n; ++i) {
        int blk = 0;
        Img_GetBlock(img, i, &blk);
        const int len = Blk_GetText(blk, nullptr, 0, 0);
        std::u16string buf(static_cast<std::size_t>(len) + 1, u'\0');
        Blk_GetText(blk, buf.data(), len + 1, 0);
        blocks << QString::fromUtf16(buf.data(), len);
    }
    return pagerender::charErrorRate(expected, modern(blocks.join("\r\n")));
}

// Resident memory of this process in MB once the worker's models are loaded, and the milliseconds the models take to load.
std::pair<double, double> loadModels(bool fraktur)
{
    const auto start = std::chrono::steady_clock::now();
    tesseract::TessBaseAPI osd, deu, frk;
    osd.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY);
    deu.Init(nullptr, "deu");
    if (fraktur)
        frk.Init(nullptr, "frk");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return {std::atof(line.c_str() + 6) / 1024.0, ms};
    return {-1, ms};
}

// Tesseract's script detection on the page halved `halvings` times: the script's name, its
// confidence and the milliseconds the detection took (the worker halves a page of 12 pt text
// once; when the script is uncertain there, it detects again at full size).
void printScript(const QString& png, int halvings)
{
    tesseract::TessBaseAPI osd;
    if (osd.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0)
        return;
    PIX* pix = pixRead(png.toUtf8().constData());
    for (int i = 0; i < halvings && pix; ++i) {
        PIX* half = pixScaleAreaMap2(pix);
        pixDestroy(&pix);
        pix = half;
    }
    if (!pix)
        return;
    pixSetResolution(pix, 300 >> halvings, 300 >> halvings);
    const auto start = std::chrono::steady_clock::now();
    osd.SetImage(pix);
    int degrees = 0;
    float orientConf = 0, scriptConf = 0;
    const char* script = nullptr;
    const bool ok = osd.DetectOrientationScript(&degrees, &orientConf, &script, &scriptConf);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    pixDestroy(&pix);
    std::printf("  halved %d times: %-10s confidence %5.2f  %4.0f ms\n", halvings, ok && script ? script : "(none)",
                scriptConf, ms);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--load") {
        const auto [mb, ms] = loadModels(std::string(argv[2]).find("frk") != std::string::npos);
        std::printf("resident %5.0f MB, loaded in %4.0f ms\n", mb, ms);
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("OMP_THREAD_LIMIT", "1", 1);
    QGuiApplication app(argc, argv);
    if (!pagerender::hasFrakturFont()) {
        std::printf("no Fraktur font: install fonts-blankenburg\n");
        return 1;
    }
    QTemporaryDir dir;
    const QStringList paras = pagerender::frakturParagraphs();
    const std::vector<BenchPage> pages = {
        {"fraktur 12 pt", pagerender::renderFraktur(paras, 12)},
        {"fraktur 14 pt", pagerender::renderFraktur(paras.mid(1), 14)},
        {"fraktur 10 pt", pagerender::renderFraktur(paras + paras, 10)},
        {"latin single", pagerender::render(pagerender::Layout::SingleText)},
        {"latin columns", pagerender::render(pagerender::Layout::TwoColumns)},
    };
    const char* const models[] = {"deu", "frk", "Fraktur", "deu+Fraktur"};

    int cfg = 0, ocr = 0, img = 0;
    if (Engine_InitializeAdvanced(&cfg, &ocr, &img) != 0) {
        std::printf("libnsocr did not start\n");
        return 1;
    }
    std::printf("character error rate (%%)\n%-16s", "page");
    for (const char* m : models)
        std::printf("%12s", m);
    std::printf("%12s\n", "program");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QString png = dir.path() + QStringLiteral("/page%1.png").arg(i);
        pagerender::savePng(pages[i].page.image, png);
        const QString expected = modern(pages[i].page.text());
        std::printf("%-16s", pages[i].name);
        for (const char* m : models)
            std::printf("%12.2f", 100 * modelCer(png, m, expected));
        std::printf("%12.2f\n", 100 * programCer(img, png, expected));
        std::fflush(stdout);
    }
    Engine_Uninitialize();

    std::printf("\nscript detection (osd)\n");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::printf("%s\n", pages[i].name);
        for (int h = 0; h < 3; ++h)
            printScript(dir.path() + QStringLiteral("/page%1.png").arg(i), h);
    }

    // Each in a fresh run of this program, so that neither counts what this one holds.
    std::printf("\n");
    for (const char* models : {"osd+deu", "osd+deu+frk"}) {
        QProcess run;
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load"), QString::fromLatin1(models)});
        run.waitForFinished(60000);
        std::printf("a worker's models %-12s %s", models, run.readAllStandardOutput().constData());
    }
    return 0;
}
