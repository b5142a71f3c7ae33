// Times the reading keys on this machine while a 40-page PDF with a text layer is read through
// the real window, speech going to a sink paced at real time: from the key (for Ctrl+G, from
// Enter in the page prompt, once its sentence has been spoken) to the first sample of the new
// place or of the answer written to the sink (goal: 100 ms). Samples written while the key's
// own handler runs are the old place's, cut by it, and are not counted.
#include "AudioSink.h"
#include "document_files.h"
#include "main.h"
#include "window_bench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<qint64> g_firstSample{-1};
QElapsedTimer g_clock;

void probe(speech::SinkEvent event, std::size_t samples)
{
    if (event == speech::SinkEvent::Written && samples > 0 && g_armed.exchange(false))
        g_firstSample = g_clock.nsecsElapsed();
}

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-50s min %6.1f  median %6.1f  max %6.1f ms  (%zu runs)\n", what, ms.front(), ms[ms.size() / 2],
                ms.back(), ms.size());
}

// Milliseconds from `from` (ns of g_clock) to the first sample written after the probe is armed.
double waitFirstSample(qint64 from)
{
    g_firstSample = -1;
    g_armed = true;
    for (int i = 0; i < 1000 && g_firstSample < 0; ++i)
        QTest::qWait(5);
    g_armed = false;
    return g_firstSample < 0 ? -1 : (g_firstSample - from) / 1e6;
}

double key(TMainFM& window, Qt::Key k)
{
    const qint64 from = g_clock.nsecsElapsed();
    QTest::keyClick(window.logView(), k, Qt::ControlModifier);
    return waitFirstSample(from);
}

double goToPage(TMainFM& window, int page)
{
    qint64 from = -1;
    double result = -1;
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        if (!window.voice()->WaitUntilDone(0))  // a user answers once the prompt has been spoken
            return;
        if (auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            prompt->setTextValue(QString::number(page));
            from = g_clock.nsecsElapsed();
            prompt->accept();
        }
    });
    timer->start(5);
    QTest::keyClick(window.logView(), Qt::Key_G, Qt::ControlModifier);
    result = waitFirstSample(from);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    windowbench::isolateHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PAGEVOX_AUDIO_SINK", "null");
    qputenv("PAGEVOX_AUDIO_PACE", "1");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QApplication app(argc, argv);

    const QString docs = home.path() + "/Documents";
    QDir().mkpath(docs);
    QList<docfiles::PdfPage> pages;
    for (int p = 1; p <= 40; ++p)
        pages << docfiles::textPage({QString("Seite %1 beginnt mit diesem Absatz. Er hat zwei Sätze.").arg(p),
                                     QString("Der zweite Absatz der Seite %1.").arg(p)});
    if (!docfiles::writePdf(docs + "/bericht.pdf", pages)) {
        std::fprintf(stderr, "cannot write the PDF\n");
        return 1;
    }
    TMainFM window(QStringLiteral(PAGEVOX_PROGRAM));
    if (!windowbench::start(window))
        return 1;
    g_clock.start();
    speech::setSinkProbe(probe);
    windowbench::openNewestFile(window);
    if (window.session().textBuffer().size() != 80) {
        std::fprintf(stderr, "the document was not read (%lld blocks)\n", static_cast<long long>(window.session().textBuffer().size()));
        return 1;
    }
    QTest::keyClicks(window.logView(), QStringLiteral("0"));
    QTest::keyClick(window.logView(), Qt::Key_Return);
    QTest::qWait(1500);

    std::vector<double> pageDown, goTo, whereAmI;
    for (int i = 0; i < runs; ++i) {
        pageDown.push_back(key(window, Qt::Key_PageDown));
        QTest::qWait(700);
        whereAmI.push_back(key(window, Qt::Key_I));
        QTest::qWait(2500);
        goTo.push_back(goToPage(window, 5 + 7 * i % 35));
        QTest::qWait(700);
        std::printf("run %d: Ctrl+PageDown %.1f ms, Ctrl+I %.1f ms, Ctrl+G %.1f ms\n", i + 1, pageDown.back(),
                    whereAmI.back(), goTo.back());
    }
    speech::setSinkProbe(nullptr);
    report("Ctrl+PageDown to the new page's first sample", pageDown);
    report("Ctrl+G (Enter) to the page's first sample", goTo);
    report("Ctrl+I to the answer's first sample", whereAmI);
    QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
    return 0;
}
