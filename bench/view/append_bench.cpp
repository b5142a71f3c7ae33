// Cost of a page arriving in the reading view while a document is read: the time from
// ReadingView::insertPage to the end of the paint that follows, for page N = 1..PAGES of
// PARAGRAPHS paragraphs each, with a sentence highlighted on page 1. Pages come in order
// (appended), and in reverse order (each put before all others, the view's top kept); for
// comparison, the whole text set anew for each page as the view was filled before. Prints
// the figure for every tenth page and the median of the first and the last ten pages, in ms.
// Last, the pages arrive as a document's do, through the reading session that the view follows,
// out of order (each odd page, then each even one): the median around page 5 and around the
// last page.
//
// Usage: append_bench [PAGES] [PARAGRAPHS]   (defaults 100 and 12; offscreen unless QT_QPA_PLATFORM says)
#include "ReadingView.h"
#include "null_host.h"
#include "paint_watch.h"
#include "reading_session.h"
#include "view_follower.h"
#include "voice_port.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

QStringList pageBlocks(int page, int paragraphs)
{
    QStringList blocks;
    for (int i = 0; i < paragraphs; ++i)
        blocks << QStringLiteral("Seite %1, Absatz %2: Die Stadtwerke teilen mit, dass die Ablesung der Zähler im "
                                 "März stattfindet. Bitte sorgen Sie dafür, dass der Keller zugänglich ist.")
                      .arg(page)
                      .arg(i + 1);
    return blocks;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `arrive(n)` for n = 1..pages on a fresh view and times each up to its paint.
std::vector<double> run(const char* name, int pages, const std::function<void(ReadingView&, int)>& arrive)
{
    ReadingView view;
    view.resize(784, 420);
    PaintWatch watch;
    view.viewport()->installEventFilter(&watch);
    view.show();
    QApplication::processEvents();
    std::vector<double> ms;
    for (int n = 1; n <= pages; ++n) {
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        arrive(view, n);
        view.viewport()->update();
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (n == 1)
            view.showSentence(0, 0, 40);
    }
    std::printf("%-22s", name);
    for (int n = 10; n <= pages; n += 10)
        std::printf(" %6.2f", ms[static_cast<std::size_t>(n - 1)]);
    const std::size_t ten = std::min<std::size_t>(10, ms.size());
    std::printf("   first ten %.2f, last ten %.2f\n", median({ms.begin(), ms.begin() + ten}),
                median({ms.end() - ten, ms.end()}));
    return ms;
}

// The voice as the session sees it: nothing spoken.
struct QuietVoice : VoicePort {
    int streams = 0;
    int speak(const QString&) override { return ++streams; }
    int streamsAhead() const override { return 0; }
};

double medianAround(const std::vector<double>& ms, int page)
{
    const int from = std::max(1, page - 2);
    const int to = std::min(static_cast<int>(ms.size()), page + 2);
    return median({ms.begin() + from - 1, ms.begin() + to});
}

// The view follows a session whose document gets its pages from a source, odd pages first.
void throughTheSession(int pages, int paragraphs)
{
    NullHost host;
    QuietVoice voice;
    ReadingSession session(host, voice);
    ReadingView view;
    view.resize(784, 420);
    FollowSession(view, session);
    PaintWatch watch;
    view.viewport()->installEventFilter(&watch);
    view.show();
    session.ReadWhileRecognising(QStringLiteral("bench"), pages, std::nullopt);
    session.ReleaseOpening();
    QApplication::processEvents();
    std::vector<double> byPage(static_cast<std::size_t>(pages));
    std::vector<int> order;
    for (int n = 1; n <= pages; n += 2)
        order.push_back(n);
    for (int n = 2; n <= pages; n += 2)
        order.push_back(n);
    for (const int n : order) {
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        session.takePage(n, pageBlocks(n, paragraphs), {}, false);
        view.viewport()->update();
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        byPage[static_cast<std::size_t>(n - 1)] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("through the session, out of order: page 5 %.2f ms, page %d %.2f ms (medians of five pages)\n",
                medianAround(byPage, 5), pages, medianAround(byPage, pages - 2));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    const int paragraphs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 12;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("ms from a page's arrival to its paint, for page N =");
    for (int n = 10; n <= pages; n += 10)
        std::printf(" %6d", n);
    std::printf("\n");

    run("appended", pages, [&](ReadingView& view, int n) {
        view.insertPage(view.shownBlocks(), pageBlocks(n, paragraphs), n);
    });
    run("before all others", pages, [&](ReadingView& view, int n) {
        view.insertPage(0, pageBlocks(pages + 1 - n, paragraphs), pages + 1 - n);
    });
    QStringList all;
    QVector<int> numbers;
    run("whole text set anew", pages, [&](ReadingView& view, int n) {
        all << pageBlocks(n, paragraphs);
        numbers << QVector<int>(paragraphs, n);
        view.setPages(all, numbers);
    });
    throughTheSession(pages, paragraphs);
    return 0;
}
