// Times the user's path through the real window on this machine: from Ctrl+A to the first
// sample of the first scanner name, and from Ctrl+N to the first sample of the sentence
// that follows recognition (the block count, or the whole text of a short page). The
// scanner is SANE's pnm device, the page a rendered German letter, recognition the real
// engine; speech goes to a sink paced at real time, so the spoken sentences before the
// measured one take as long as a user hears them.
#include "AudioSink.h"
#include "main.h"
#include "window_bench.h"
#include "page_renderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

QElapsedTimer g_clock;
std::atomic<bool> g_armed{false};
std::atomic<qint64> g_firstSampleNs{-1};

void probe(speech::SinkEvent event, std::size_t samples)
{
    if (event != speech::SinkEvent::Written || samples == 0 || !g_armed.load())
        return;
    qint64 none = -1;
    g_firstSampleNs.compare_exchange_strong(none, g_clock.nsecsElapsed());
}

// Milliseconds from pressing the key to the first sample of the first log line for which
// isTarget holds; -1 when it never came.
double measure(TMainFM& window, Qt::Key key, const std::function<bool(const QString&)>& isTarget)
{
    g_armed = false;
    g_firstSampleNs = -1;
    auto connection = QObject::connect(window.logView()->document(), &QTextDocument::blockCountChanged, [&] {
        const QStringList lines = window.logLines();
        if (!g_armed && !lines.isEmpty() && isTarget(lines.last()))
            g_armed = true;
    });
    const qint64 pressed = g_clock.nsecsElapsed();
    QTest::keyClick(window.logView(), key, Qt::ControlModifier);
    QObject::disconnect(connection);
    const bool heard = QTest::qWaitFor([] { return g_firstSampleNs.load() >= 0; }, 30000);
    const qint64 first = heard ? g_firstSampleNs.load() : -1;
    if (!heard)
        std::fprintf(stderr, "not heard; the log ends with:\n%s\n",
                     qPrintable(window.logLines().mid(std::max<qsizetype>(0, window.logLines().size() - 5)).join('\n')));
    // Let the rest be spoken before the next run.
    QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(200);
    return first < 0 ? -1 : (first - pressed) / 1e6;
}

void answerPromptWithZero(QObject* context)
{
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            prompt->setTextValue(QStringLiteral("0"));
            prompt->accept();
        }
    });
    timer->start(10);
}

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-55s min %8.0f  median %8.0f  max %8.0f ms  (%zu runs)\n", what, ms.front(), ms[ms.size() / 2],
                ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/sane");
    QFile dll(home.path() + "/sane/dll.conf");
    if (!dll.open(QIODevice::WriteOnly))
        return 1;
    dll.write("pnm\n");
    dll.close();
    windowbench::isolateHome(home.path());
    qputenv("SANE_CONFIG_DIR", (home.path() + "/sane").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PAGEVOX_AUDIO_SINK", "null");
    qputenv("PAGEVOX_AUDIO_PACE", "1");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QApplication app(argc, argv);
    g_clock.start();
    speech::setSinkProbe(probe);

    const pagerender::Page letter = pagerender::render(pagerender::Layout::Letter);
    if (!pagerender::putOnPnmScanner(letter.image)) {
        std::fprintf(stderr, "cannot write /tmp/input.ppm\n");
        return 1;
    }
    TMainFM window(QStringLiteral(PAGEVOX_PROGRAM));
    if (!windowbench::start(window))
        return 1;

    std::vector<double> select, scan;
    for (int i = 0; i < runs; ++i) {
        answerPromptWithZero(&window);
        select.push_back(measure(window, Qt::Key_A, [](const QString& line) {
            return line.startsWith(QStringLiteral("Scanner Nummer 0, "));
        }));
        scan.push_back(measure(window, Qt::Key_N, [](const QString& line) {
            return line.startsWith(QStringLiteral("Die Seite enthält ")) ||
                   line == QStringLiteral("Lese den gesamten Text.");
        }));
        std::printf("run %d: Ctrl+A %.0f ms, Ctrl+N %.0f ms (%lld blocks)\n", i + 1, select.back(), scan.back(),
                    static_cast<long long>(window.session().textBuffer().size()));
    }
    report("Ctrl+A to the first spoken scanner name", select);
    report("Ctrl+N to the first spoken word of the block count", scan);
    QFile::remove(pagerender::kPnmScannerFile);
    return 0;
}
