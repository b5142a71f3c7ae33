// Times documents on this machine:
//  - a 3-page PDF with a text layer, through the real window: from Enter in the file selection
//    to its first words heard, less the time the sentence before them ("Das Dokument hat 3
//    Seiten.") takes to be spoken: the time the user waits in silence (goal: 300 ms);
//  - an 8-page scanned PDF through the real window: from Enter to page 1 recognised and to its
//    first words heard (goal: within page 1's recognition + 0.5 s), and how long the cancel of
//    its recognition takes (goal 300 ms);
//  - with the argument --long N: an N-page scanned PDF (500 for the figure of record) read while
//    recognised to its end: the program's and each worker's peak memory;
//  - with the argument --large [PDF]: a long real manual (LilyPond's German notation manual, 799
//    pages, from lilypond-doc-pdf-de; skipped when absent) through the real window: its first
//    words after the page count has been spoken (goal 1 s), Ctrl+G to page 750 once that page is
//    there to its first words heard (goal 100 ms), the program's peak memory once every page is
//    in (goal 200 MB), and its first 50 pages saved as a DAISY book (goal 50 times real time);
//    --text-pages N gives the same figures on N generated text pages (20000: the limit);
//  - one scanned page (no text layer) as a PDF beside the same page as PNG, opened and
//    recognised through the C ABI, with the time the PDF page takes to render at 300 dpi;
//  - a text-layer page's layer read alone and judged whether it holds the page;
//  - what looking for a bill's transfer code costs a page: a text-layer page rendered at 150 dpi
//    and searched, beside its layer judged; a 300-dpi page to recognise searched (with the
//    argument --transfer-code only this).
// Speech goes to a sink paced at real time.
#include "document_files.h"
#include "document_messages.h"
#include "DaisyExporter.h"
#include "cpu_time.h"
#include "main.h"
#include "nsocr.h"
#include "page_feed.h"
#include "page_renderer.h"
#include "window_bench.h"
#include "worker/document.h"
#include "worker/transfer_code.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Looking for a transfer code, as the workers do: a page read from its text layer is rendered
// at 150 dpi for it (beside its layer judged, which every such page costs already), a page to
// recognise is searched as it came (300 dpi). Pages with and without a code; milliseconds.
void transferCodeCost(const QString& dir, int runs)
{
    const QImage code = [] {
        QProcess qrencode;
        qrencode.start(QStringLiteral("qrencode"), {"-8", "-l", "M", "-s", "5", "-o", "-"});
        qrencode.write("BCD\n002\n1\nSCT\n\nStadtwerke M\xC3\xBCllheim GmbH\nDE89370400440532013000\nEUR114.00\n\n\n"
                       "Rechnung 2026-0815 Kundennummer 4711");
        qrencode.closeWriteChannel();
        qrencode.waitForFinished();
        return QImage::fromData(qrencode.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_Grayscale8);
    }();
    if (code.isNull()) {
        std::fprintf(stderr, "qrencode failed\n");
        return;
    }
    const QStringList paragraphs = pagerender::sampleParagraphs();
    QImage bill = docfiles::scannedPage(docfiles::textPage(paragraphs.mid(0, 3)));
    {
        QPainter p(&bill);
        p.drawImage(QPoint(250, 2600), code);
    }
    const QString pdf = dir + "/bills.pdf";
    QList<docfiles::PdfPage> pages;
    for (int i = 0; i < 10; ++i)
        pages << docfiles::textPage(paragraphs);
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
    std::vector<double> judged, rendered, searched, recognisedPlain, recognisedBill;
    for (int r = 0; r < runs; ++r)
        for (int i = 0; i < doc->pageCount(); ++i) {
            QElapsedTimer t;
            t.start();
            doc->textLayer(i, true);
            judged.push_back(msSince(t));
            t.restart();
            nsocr::PixPtr pix = doc->renderToLook(i, 150);
            rendered.push_back(msSince(t));
            t.restart();
            if (!pix || nsocr::worker::FindTransferCode(pix.get()))
                std::printf("page %d: no rendering, or a code where there is none\n", i + 1);
            searched.push_back(msSince(t));
        }
    auto pixOf = [](const QImage& image) {
        nsocr::PixPtr pix(pixCreate(image.width(), image.height(), 8));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                SET_DATA_BYTE(pixGetData(pix.get()) + y * pixGetWpl(pix.get()), x, image.constScanLine(y)[x]);
        return pix;
    };
    const nsocr::PixPtr plainPage = pixOf(docfiles::scannedPage(docfiles::textPage(paragraphs)));
    const nsocr::PixPtr billPage = pixOf(bill);
    for (int r = 0; r < runs * 3; ++r) {
        QElapsedTimer t;
        t.start();
        nsocr::worker::FindTransferCode(plainPage.get());
        recognisedPlain.push_back(msSince(t));
        t.restart();
        if (!nsocr::worker::FindTransferCode(billPage.get()))
            std::printf("the bill's code was not found\n");
        recognisedBill.push_back(msSince(t));
    }
    report("text-layer page: its layer judged (as before)", judged);
    report("text-layer page: rendered at 150 dpi to look for a code", rendered);
    report("text-layer page: searched for a code (none there)", searched);
    std::printf("looking for a code adds %.0f %% to a text-layer page's %.1f ms\n",
                100.0 * (median(rendered) + median(searched)) / median(judged), median(judged));
    report("page to recognise, 300 dpi: searched, no code", recognisedPlain);
    report("page to recognise, 300 dpi: searched, code found", recognisedBill);
}

// What Ctrl+O, Enter on file 0 led to, in milliseconds from Enter: page 1 recognised, and the
// first words of the document heard (the first sentence event of a stream the reader planned).
struct OpenTimes {
    double pageOne = -1;
    double firstWords = -1;
};

OpenTimes openAndHear(TMainFM& window)
{
    OpenTimes times;
    QElapsedTimer clock;
    clock.invalidate();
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
    auto* feed = window.findChild<PageFeed*>();
    auto page = QObject::connect(feed, &PageFeed::pageDone, [&](int n) {
        if (n == 1 && times.pageOne < 0)
            times.pageOne = msSince(clock);
    });
    // The first stream heard after Enter says the page count; the next one is the text.
    int countStream = -1;
    auto heard = QObject::connect(window.voice(), &TSpVoice::Sentence, [&](int stream) {
        if (!clock.isValid() || times.firstWords >= 0)
            return;
        if (countStream < 0)
            countStream = stream;
        else if (stream != countStream)
            times.firstWords = msSince(clock);
    });
    QTest::keyClick(window.logView(), Qt::Key_O, Qt::ControlModifier);
    QElapsedTimer limit;
    limit.start();
    while (times.firstWords < 0 && limit.elapsed() < 120000)
        QTest::qWait(5);
    QObject::disconnect(page);
    QObject::disconnect(heard);
    QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(200);
    return times;
}

// An N-page scanned PDF of the sample paragraphs, one to a page.
bool writeScannedPdf(const QString& path, int pages)
{
    QList<docfiles::PdfPage> list;
    const QStringList paragraphs = pagerender::sampleParagraphs();
    std::vector<QImage> images;
    for (int i = 0; i < std::min<int>(pages, static_cast<int>(paragraphs.size())); ++i)
        images.push_back(pagerender::renderParagraphs({paragraphs.at(i)}).image);
    for (int p = 0; p < pages; ++p)
        list << docfiles::imagePage(images.at(static_cast<std::size_t>(p) % images.size()));
    return docfiles::writePdf(path, list);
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
        total.push_back(openAndHear(window).firstWords);
        spoken.push_back(speakingTime(QStringLiteral("Das Dokument hat 3 Seiten.")));
        dead.push_back(total.back() - spoken.back());
        std::printf("run %d: Enter to first words %.0f ms, of it spoken %.0f ms, dead time %.0f ms\n", i + 1,
                    total.back(), spoken.back(), dead.back());
    }
    report("3-page text PDF: Enter to its first words", total);
    report("  of it the page-count sentence being spoken", spoken);
    report("  dead time (goal 300 ms)", dead);
}

// The 8-page scan through the window: page 1 recognised and first words heard after Enter; then
// the cancel of a running recognition through the window's page feed.
void scannedDocument(const QString& home, int runs)
{
    const QString docs = home + "/Documents";
    QDir(docs).removeRecursively();
    QDir().mkpath(docs);
    if (!writeScannedPdf(docs + "/akte.pdf", 8)) {
        std::fprintf(stderr, "cannot write the PDF\n");
        return;
    }
    QDir(home + "/state").removeRecursively();  // no position kept: reading starts on page 1
    TMainFM window(QStringLiteral(PAGEVOX_PROGRAM));
    if (!windowbench::start(window))
        return;
    std::vector<double> pageOne, words, over;
    for (int i = 0; i < runs; ++i) {
        QDir(home + "/state").removeRecursively();
        const OpenTimes t = openAndHear(window);
        pageOne.push_back(t.pageOne);
        words.push_back(t.firstWords);
        over.push_back(t.firstWords - t.pageOne);
        std::printf("run %d: page 1 recognised %.0f ms, first words %.0f ms, after recognition %.0f ms\n", i + 1,
                    t.pageOne, t.firstWords, over.back());
    }
    report("8-page scan: Enter to page 1 recognised", pageOne);
    report("8-page scan: Enter to its first words", words);
    report("  first words after page 1 recognised (goal 500 ms)", over);

    // A document long enough to be still recognised after its file list has been spoken.
    if (!writeScannedPdf(docs + "/lang.pdf", 60)) {
        std::fprintf(stderr, "cannot write the PDF\n");
        return;
    }
    std::vector<double> cancels;
    auto* feed = window.findChild<PageFeed*>();
    for (int i = 0; i < runs; ++i) {
        windowbench::openNewestFile(window);
        while (window.inputStopped())
            QTest::qWait(5);
        if (!window.session().recognising()) {
            std::printf("recognition ended before the cancel\n");
            continue;
        }
        QTest::qWait(500);  // recognition under way, reading started
        QElapsedTimer t;
        t.start();
        feed->cancel();
        cancels.push_back(msSince(t));
        QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
    }
    report("60-page scan: cancel of its recognition (goal 300 ms)", cancels);
}

// Peak resident memory (kB) of a process, from /proc; 0 when gone.
long peakKb(const QString& pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// The processes this one started (the engine's workers).
QStringList children()
{
    QStringList pids;
    QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile f(tasks.next() + QStringLiteral("/children"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : f.readAll().split(' '))
                if (!pid.trimmed().isEmpty())
                    pids << QString::fromLatin1(pid.trimmed());
    }
    return pids;
}

// A long scanned document read while recognised, to the end of its recognition: peak memory.
void longDocument(const QString& home, int pages)
{
    const QString docs = home + "/Documents";
    QDir(docs).removeRecursively();
    QDir().mkpath(docs);
    if (!writeScannedPdf(docs + "/buch.pdf", pages)) {
        std::fprintf(stderr, "cannot write the PDF\n");
        return;
    }
    TMainFM window(QStringLiteral(PAGEVOX_PROGRAM));
    if (!windowbench::start(window))
        return;
    QElapsedTimer t;
    t.start();
    windowbench::openNewestFile(window);
    long worker = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        for (const QString& pid : children())
            worker = std::max(worker, peakKb(pid, "VmRSS:"));
    });
    sample.start(100);
    while (window.session().recognising() || window.inputStopped())
        QTest::qWait(50);
    sample.stop();
    std::printf("%d-page scan: recognised in %.0f s (%.2f s a page); %d blocks\n", pages, msSince(t) / 1000,
                msSince(t) / 1000 / pages, window.session().document().blockCount());
    std::printf("  peak memory: program %.0f MB (goal 150), largest worker %.0f MB (goal 250)\n",
                peakKb(QStringLiteral("self"), "VmHWM:") / 1024.0, worker / 1024.0);
}

constexpr char kManual[] = "/usr/share/doc/lilypond/html/Documentation/notation.de.pdf";

// Waits for the first sentence of a stream other than `before`, at most `ms`: milliseconds from
// `clock`, or -1.
double nextStreamHeard(TMainFM& window, const QElapsedTimer& clock, int before, int ms)
{
    double heard = -1;
    auto c = QObject::connect(window.voice(), &TSpVoice::Sentence, [&](int stream) {
        if (heard < 0 && stream != before)
            heard = msSince(clock);
    });
    QElapsedTimer limit;
    limit.start();
    while (heard < 0 && limit.elapsed() < ms)
        QTest::qWait(1);
    QObject::disconnect(c);
    return heard;
}

// Ctrl+G, answering the page prompt with `page` once its sentence has been spoken: milliseconds
// from Enter to the first sentence heard of the page.
double goToPage(TMainFM& window, int page)
{
    QElapsedTimer clock;
    int promptStream = -1;
    auto prompt = QObject::connect(window.voice(), &TSpVoice::Sentence, [&](int stream) { promptStream = stream; });
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &clock, &window, page] {
        if (!window.voice()->WaitUntilDone(0))
            return;
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            dialog->setTextValue(QString::number(page));
            clock.start();
            dialog->accept();
        }
    });
    timer->start(5);
    QTest::keyClick(window.logView(), Qt::Key_G, Qt::ControlModifier);
    QElapsedTimer limit;
    limit.start();
    while (!clock.isValid() && limit.elapsed() < 30000)
        QTest::qWait(1);
    QObject::disconnect(prompt);
    return clock.isValid() ? nextStreamHeard(window, clock, promptStream, 10000) : -1;
}

// The window's blocks of pages 1 to `last` saved as a DAISY book, as Ctrl+Shift+E would save
// them: seconds of audio a second of work, or -1.
double daisyOfPages(const Document& document, int last, const QString& folder)
{
    ExportRequest request;
    const QStringList texts = document.texts();
    const QVector<int> pages = document.pages(), headings = document.headings();
    for (int b = 0; b < texts.size(); ++b)
        if (pages.at(b) <= last) {
            request.blocks << texts.at(b);
            request.pages << pages.at(b);
            request.headings << headings.at(b);
        }
    request.folder = folder;
    request.helperProgram = QStringLiteral(PAGEVOX_EXPORT_HELPER);
    request.when = QDateTime::currentDateTime();
    DaisyExporter exporter;
    QString book;
    QObject::connect(&exporter, &DaisyExporter::saved, [&](const QString& name) { book = name; });
    QObject::connect(&exporter, &DaisyExporter::failed,
                     [](const QString& why) { std::fprintf(stderr, "DAISY export failed: %s\n", qPrintable(why)); });
    QElapsedTimer t;
    t.start();
    exporter.start(request);
    while (exporter.running())
        QTest::qWait(20);
    const double seconds = msSince(t) / 1000;
    if (book.isEmpty())
        return -1;
    double audio = 0;
    for (const QFileInfo& mp3 : QDir(folder + QLatin1Char('/') + book).entryInfoList({"*.mp3"}, QDir::Files))
        audio += mp3.size() / (48000 / 8.0);  // 48 kbit/s constant bit rate
    std::printf("  DAISY book of pages 1 to %d: %d blocks, %.0f s of audio in %.1f s\n", last,
                static_cast<int>(request.blocks.size()), audio, seconds);
    return audio / seconds;
}

// A long real manual through the window: the four figures of a large document.
void largeDocument(const QString& home, const QString& pdf)
{
    if (!QFileInfo::exists(pdf)) {
        std::printf("%s is not installed (lilypond-doc-pdf-de): large document skipped\n", qPrintable(pdf));
        return;
    }
    const QString docs = home + "/Documents";
    QDir(docs).removeRecursively();
    QDir().mkpath(docs);
    if (!QFile::copy(pdf, docs + "/handbuch.pdf")) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(pdf));
        return;
    }
    QDir(home + "/state").removeRecursively();
    TMainFM window(QStringLiteral(PAGEVOX_PROGRAM));
    if (!windowbench::start(window))
        return;
    const double startedMb = peakKb(QStringLiteral("self"), "VmRSS:") / 1024.0;
    // Enter, then the page count's sentence heard to its end, then the first words.
    QElapsedTimer clock;
    int countStream = -1;
    double countHeard = -1;
    auto count = QObject::connect(window.voice(), &TSpVoice::Sentence, [&](int stream) {
        if (clock.isValid() && countStream < 0) {
            countStream = stream;
            countHeard = msSince(clock);
        }
    });
    auto* answer = new QTimer(&window);
    QObject::connect(answer, &QTimer::timeout, answer, [answer, &clock, &window] {
        if (!window.voice()->WaitUntilDone(0))
            return;
        if (auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            answer->stop();
            answer->deleteLater();
            prompt->setTextValue(QStringLiteral("0"));
            clock.start();
            prompt->accept();
        }
    });
    answer->start(5);
    QTest::keyClick(window.logView(), Qt::Key_O, Qt::ControlModifier);
    double firstWords = -1;
    auto words = QObject::connect(window.voice(), &TSpVoice::Sentence, [&](int stream) {
        if (countStream >= 0 && stream != countStream && firstWords < 0)
            firstWords = msSince(clock);
    });
    QElapsedTimer limit;
    limit.start();
    while (firstWords < 0 && limit.elapsed() < 60000)
        QTest::qWait(1);
    QObject::disconnect(count);
    QObject::disconnect(words);
    const int pages = window.session().document().pageCount();
    const double spoken = speakingTime(DocumentPagesSentence(pages));
    std::printf("%s: %d pages\n", qPrintable(QFileInfo(pdf).fileName()), pages);
    std::printf("  Enter to the page count heard %.0f ms, to its first words %.0f ms; the count spoken alone %.0f ms\n",
                countHeard, firstWords, spoken);
    std::printf("  first words after the page count was spoken: %.0f ms (goal 1000)\n", firstWords - spoken);
    QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);

    // Every page in, then Ctrl+G to page 750.
    QElapsedTimer all;
    all.start();
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);  // the program's threads, not its workers
    while (window.session().recognising() && all.elapsed() < 600000)
        QTest::qWait(50);
    std::printf("  all pages in after %.1f s more; %d blocks; the program's own time meanwhile %.2f ms of CPU a page\n",
                msSince(all) / 1000, window.session().document().blockCount(), (CpuSeconds(RUSAGE_SELF) - cpuBefore) * 1000 / pages);
    const int target = std::min(750, pages);
    std::vector<double> jumps;
    for (int i = 0; i < 5; ++i) {
        jumps.push_back(goToPage(window, target));
        QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
        QTest::qWait(200);
    }
    report("  Ctrl+G to page 750: Enter to its first words (goal 100 ms)", jumps);
    long worker = 0;
    for (const QString& pid : children())
        worker = std::max(worker, peakKb(pid, "VmHWM:"));
    std::printf("  peak memory: program %.0f MB (goal 200; %.0f MB after its start), largest worker %.0f MB\n",
                peakKb(QStringLiteral("self"), "VmHWM:") / 1024.0, startedMb, worker / 1024.0);
    const double speed = daisyOfPages(window.session().document(), 50, home + "/daisy");
    std::printf("  DAISY book of 50 pages: %.1f times real time (goal 50)\n", speed);
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    windowbench::isolateHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PAGEVOX_AUDIO_SINK", "null");
    qputenv("PAGEVOX_AUDIO_PACE", "1");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 2 && std::strcmp(argv[1], "--long") == 0) {
        longDocument(home.path(), std::max(1, std::atoi(argv[2])));
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--text-pages") == 0) {
        // The same figures on a PDF of N text pages, a sample paragraph to a page.
        const QString pdf = home.path() + "/seiten.pdf";
        const QStringList paragraphs = pagerender::sampleParagraphs();
        QList<docfiles::PdfPage> pages;
        for (int p = 0, n = std::max(1, std::atoi(argv[2])); p < n; ++p)
            pages << docfiles::textPage({paragraphs.at(p % paragraphs.size())});
        if (!docfiles::writePdf(pdf, pages))
            return 1;
        largeDocument(home.path(), pdf);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--large") == 0) {
        largeDocument(home.path(), QString::fromLocal8Bit(argc > 2 ? argv[2] : kManual));
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--transfer-code") == 0) {
        transferCodeCost(home.path(), argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    scannedDocument(home.path(), runs);
    scannedPage(home.path(), runs);
    textLayerJudgement(home.path(), runs);
    transferCodeCost(home.path(), runs);
    textLayerPdf(home.path(), runs);
    return 0;
}
