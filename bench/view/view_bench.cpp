// Delay from ReadingView::showSentence to the end of the paint that shows the highlight,
// for sentences spread over a long document, at two print sizes. Prints the median and the
// maximum in milliseconds.
//
// Usage: view_bench [SENTENCES] [PAGES]   (defaults 50 and 100; offscreen unless QT_QPA_PLATFORM says)
#include "ReadingView.h"
#include "paint_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Figures {
    double median = 0;
    double max = 0;
};

Figures measure(ReadingView& view, PaintWatch& watch, int sentences, int blocks)
{
    std::vector<double> delays;
    QRandomGenerator random(42);
    for (int i = 0; i < sentences; ++i) {
        const int block = static_cast<int>(random.bounded(blocks));
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        view.showSentence(block, 0, 40);
        // The paint runs inside this event processing; it has ended when processEvents returns.
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        delays.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(delays.begin(), delays.end());
    return {delays[delays.size() / 2], delays.back()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int sentences = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;

    QStringList blocks;
    QVector<int> pageOf;
    for (int page = 1; page <= pages; ++page)
        for (int paragraph = 0; paragraph < 6; ++paragraph) {
            blocks << QStringLiteral("Auf Seite %1 steht der Absatz %2. Er erzählt von der Straße, vom Wetter und "
                                     "von den Gebühren der Stadtwerke. Danach folgt ein zweiter Satz mit Umlauten "
                                     "wie ä, ö, ü und dem ß.")
                          .arg(page)
                          .arg(paragraph);
            pageOf << page;
        }
    ReadingView view;
    view.resize(784, 420);
    view.show();
    PaintWatch watch;
    view.viewport()->installEventFilter(&watch);
    QElapsedTimer fill;
    fill.start();
    view.setPages(blocks, pageOf);
    QApplication::processEvents();
    std::printf("view_bench: %d pages, %lld blocks, filled and shown in %.1f ms\n", pages,
                static_cast<long long>(blocks.size()), static_cast<double>(fill.nsecsElapsed()) / 1e6);
    for (int points : {28, 96}) {
        view.setPointSize(points);
        QApplication::processEvents();
        const Figures f = measure(view, watch, sentences, static_cast<int>(blocks.size()));
        std::printf("  %2d pt: showSentence to highlight painted, %d sentences: median %.2f ms, max %.2f ms\n", points,
                    sentences, f.median, f.max);
    }
    return 0;
}
