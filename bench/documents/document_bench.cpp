// Times documents on this machine:
//  - a 3-page PDF with a text layer, through the real window: from Enter in the file selection
//    to the block-count sentence, less the time the sentence before it ("Das Dokument hat 3
//    Seiten.") takes to be spoken: the time the user waits in silence (goal: 300 ms);
//  - one scanned page (no text layer) as a PDF beside the same page as PNG, opened and
//    recognised through the C ABI, with the time the PDF page takes to render at 300 dpi;
//  - a text-layer page's layer read alone and judged whether it holds the page.
// Speech goes to a sink paced at real time.
#include "document_files.h"
#include "main.h"
#include "nsocr.h"
#include "page_renderer.h"
#include "window_bench.h"
#include "worker/document.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-60s min %7.1f  median %7.1f  max %7.1f ms  (%zu runs)\n", what, ms.front(), ms[ms.size() / 2],
                ms.back(), ms.size());
}

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// Open and recognise a file through the C ABI: milliseconds, or -1 on failure.
double openAndRecognise(int img, const QString& path)
{
    QElapsedTimer t;
    t.start();
    if (Img_OpenDocument(img, path.toUtf8().constData()) > NSOCR_ERROR_FIRST ||
        Img_OCR(img, 0, 255, NSOCR_OCR_RUN_SYNC) != 0)
        return -1;
    return msSince(t);
}

// The worker's own rendering of page 0, in this process: milliseconds.
double renderTime(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    QElapsedTimer t;
    t.start();
    std::unique_ptr<nsocr::worker::Document> doc;
    if (nsocr::worker::openDocument(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    static_cast<std::size_t>(bytes.size()), doc) != 0)
        return -1;
    nsocr::PixPtr pix = doc->render(0);
    return pix ? msSince(t) : -1;
}

void scannedPage(const QString& dir, int runs)
{
    const pagerender::Page page = pagerender::render(pagerender::Layout::Letter);
    const QString pdf = dir + "/scan.pdf", png = dir + "/scan.png";
    if (!docfiles::writePdf(pdf, {docfiles::imagePage(page.image)}) || !pagerender::savePng(page.image, png)) {
        std::fprintf(stderr, "cannot write the pages\n");
        return;
    }
    int cfg = 0, ocr = 0, img = 0;
    if (Engine_InitializeAdvanced(&cfg, &ocr, &img) != 0) {
        std::fprintf(stderr, "Engine_InitializeAdvanced failed\n");
        return;
    }
    openAndRecognise(img, png);  // warm-up: the worker's first page is slower
    std::vector<double> asPdf, asPng, render;
    for (int i = 0; i < runs; ++i) {
        asPdf.push_back(openAndRecognise(img, pdf));
        asPng.push_back(openAndRecognise(img, png));
        render.push_back(renderTime(pdf));
        std::printf("run %d: PDF %.0f ms, PNG %.0f ms, rendering %.0f ms\n", i + 1, asPdf.back(), asPng.back(),
                    render.back());
    }
    Engine_Uninitialize();
    report("scanned letter as PDF: open and recognise", asPdf);
    report("same page as PNG: open and recognise", asPng);
    report("rendering the PDF page at 300 dpi", render);
    std::printf("rendering's share of the PDF page: %.0f %%; PDF / PNG: %.2f\n",
                100.0 * median(render) / median(asPdf), median(asPdf) / median(asPng));
}

// A text-layer page read as the worker reads it for recognition: its layer alone, and its layer
// judged (nonsense words, the share of the page's ink it covers), milliseconds a page.
void textLayerJudgement(const QString& dir, int runs)
{
    QStringList paragraphs = pagerender::sampleParagraphs();
    QList<docfiles::PdfPage> pages;
    for (int i = 0; i < 20; ++i)
        pages << docfiles::textPage(paragraphs);
    const QString pdf = dir + "/judged.pdf";
    QFile f(pdf);
    if (!docfiles::writePdf(pdf, pages) || !f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot write the pages\n");
        return;
    }
    const QByteArray bytes = f.readAll();
    std::unique_ptr<nsocr::worker::Document> doc;
    if (nsocr::worker::openDocument(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    static_cast<std::size_t>(bytes.size()), doc) != 0)
        return;
    std::vector<double> plain, judged;
    for (int r = 0; r < runs; ++r)
        for (int i = 0; i < doc->pageCount(); ++i) {
            QElapsedTimer t;
            t.start();
            doc->textLayer(i, false);
            plain.push_back(msSince(t));
            t.restart();
            const bool whole = doc->textLayer(i, true).whole;
            judged.push_back(msSince(t));
            if (!whole)
                std::printf("page %d judged not whole\n", i + 1);
        }
    report("text-layer page: its layer alone", plain);
    report("text-layer page: its layer judged", judged);
}

// Ctrl+O, Enter on file 0, until the block-count sentence is in the log: milliseconds from Enter.
double enterToBlockCount(TMainFM& window)
{
    QElapsedTimer clock;
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &clock, &window] {
        // A user answers once the prompt's sentence has been spoken to its end.
        if (!window.voice()->WaitUntilDone(0))
            return;
        if (auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            prompt->setTextValue(QStringLiteral("0"));
            clock.start();
            prompt->accept();
        }
    });
    timer->start(5);
    double at = -1;
    auto connection = QObject::connect(window.logView()->document(), &QTextDocument::blockCountChanged, [&] {
        if (at < 0 && window.logLines().last().startsWith(QStringLiteral("Das Dokument enthält ")))
            at = msSince(clock);
    });
    QTest::keyClick(window.logView(), Qt::Key_O, Qt::ControlModifier);
    QObject::disconnect(connection);
    QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(200);
    return at;
}

// How long the voice takes to speak the sentence, waiting for its end.
double speakingTime(const QString& sentence)
{
    TSpVoice voice;
    QElapsedTimer t;
    t.start();
    voice.Speak(sentence, TSpVoice::SVSFlagsAsync);
    voice.WaitUntilDone(-1);
    return msSince(t);
}

void textLayerPdf(const QString& home, int runs)
{
    const QString docs = home + "/Documents";
    QDir().mkpath(docs);
    QList<docfiles::PdfPage> pages;
    for (int p = 0; p < 3; ++p)
        pages << docfiles::textPage(pagerender::sampleParagraphs().mid(p * 2, 2));
    if (!docfiles::writePdf(docs + "/bescheid.pdf", pages)) {
        std::fprintf(stderr, "cannot write the PDF\n");
        return;
    }
    TMainFM window(QStringLiteral(PAGEVOX_PROGRAM));
    if (!windowbench::start(window))
        return;
    std::vector<double> total, spoken, dead;
    for (int i = 0; i < runs; ++i) {
        total.push_back(enterToBlockCount(window));
        spoken.push_back(speakingTime(QStringLiteral("Das Dokument hat 3 Seiten.")));
        dead.push_back(total.back() - spoken.back());
        std::printf("run %d: Enter to block count %.0f ms, of it spoken %.0f ms, dead time %.0f ms\n", i + 1,
                    total.back(), spoken.back(), dead.back());
    }
    report("3-page text PDF: Enter to the block-count sentence", total);
    report("  of it the page-count sentence being spoken", spoken);
    report("  dead time (goal 300 ms)", dead);
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    windowbench::isolateHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PAGEVOX_AUDIO_SINK", "null");
    qputenv("PAGEVOX_AUDIO_PACE", "1");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QApplication app(argc, argv);
    scannedPage(home.path(), runs);
    textLayerJudgement(home.path(), runs);
    textLayerPdf(home.path(), runs);
    return 0;
}
