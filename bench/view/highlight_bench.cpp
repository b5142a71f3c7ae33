// Through the real window, with the real voice: the delay from the moment a sentence's first
// sample is handed to the audio sink to the end of the paint that shows the sentence
// highlighted in the reading view (goal: 100 ms). Prints the median and the maximum.
//
// The sink is the null sink paced at real time; the sink probe stamps every piece of samples
// it takes, with the count of samples taken before it. Sentence events name their first
// sample as an offset in their stream, so a sentence's first sample is known exactly within
// a stream whose first sample is known: each run starts from silence with Ctrl+Down (the next
// paragraph, read without a word before it), and only the sentences of that paragraph's
// stream are counted; Ctrl+S ends the run. The highlight has been painted at the end of the
// view's first paint, after the first sample, whose sentence highlight starts where the sentence does.
//
// Usage: highlight_bench [SENTENCES]   (default 50; offscreen unless QT_QPA_PLATFORM says)
#include "AudioSink.h"
#include "ReadingView.h"
#include "TSpVoice.h"
#include "document_files.h"
#include "main.h"
#include "sink_probe.h"
#include "window_bench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Stamps the end of each paint of the view's surface: the paint is run inside the filter.
class PaintClock : public QObject {
public:
    std::function<void(qint64)> painted;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || inside_)
            return false;
        inside_ = true;
        QCoreApplication::sendEvent(object, event);
        inside_ = false;
        if (painted)
            painted(sinkprobe::now());
        return true;
    }

private:
    bool inside_ = false;
};

struct Heard {
    int stream;
    qint64 streamPosition;
    int character;
};

// A paint of the view: when it ended, and where the sentence highlight began (-1: none).
struct Paint {
    qint64 ns;
    int highlight;
};

int highlightStart(const ReadingView& view)
{
    const QList<QTextEdit::ExtraSelection> selections = view.extraSelections();
    return selections.isEmpty() ? -1 : selections.first().cursor.selectionStart();
}

// The end of the first paint at or after `from` that shows the highlight at `start`.
std::optional<qint64> paintedAt(const std::vector<Paint>& paints, qint64 from, int start)
{
    for (const Paint& p : paints)
        if (p.ns >= from && p.highlight == start)
            return p.ns;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    windowbench::isolateHome(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PAGEVOX_AUDIO_SINK", "null");
    qputenv("PAGEVOX_AUDIO_PACE", "1");
    const int wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    QApplication app(argc, argv);

    // Paragraphs of ten short sentences, two a page; a run reads one paragraph.
    constexpr int kSentences = 10;
    const int paragraphs = (wanted + kSentences - 1) / kSentences + 1;
    const QString docs = home.path() + "/Documents";
    QDir().mkpath(docs);
    QList<docfiles::PdfPage> pages;
    for (int p = 0; p < paragraphs; p += 2) {
        QStringList onPage;
        for (int q = p; q < std::min(p + 2, paragraphs); ++q) {
            QStringList sentences;
            for (int s = 1; s <= kSentences; ++s)
                sentences << QStringLiteral("Absatz %1 hat den Satz %2 über die Straße.").arg(q + 1).arg(s);
            onPage << sentences.join(QLatin1Char(' '));
        }
        pages << docfiles::textPage(onPage);
    }
    if (!docfiles::writePdf(docs + "/absaetze.pdf", pages)) {
        std::fprintf(stderr, "cannot write the PDF\n");
        return 1;
    }

    TMainFM window(QStringLiteral(PAGEVOX_PROGRAM));
    window.resize(1024, 768);
    if (!windowbench::start(window))
        return 1;
    sinkprobe::install();

    windowbench::openNewestFile(window);
    if (window.session().textBuffer().size() != paragraphs) {
        std::fprintf(stderr, "the document was not read (%lld blocks)\n",
                     static_cast<long long>(window.session().textBuffer().size()));
        return 1;
    }
    QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
    sinkprobe::waitSilent(window);

    std::vector<Heard> heard;
    QObject::connect(window.voice(), &TSpVoice::Sentence, &window,
                     [&](int stream, qint64 position, int character, int) {
                         heard.push_back({stream, position, character});
                     });
    ReadingView* view = window.readingView();
    std::vector<Paint> paints;
    PaintClock paintClock;
    paintClock.painted = [&](qint64 ns) { paints.push_back({ns, highlightStart(*view)}); };
    view->viewport()->installEventFilter(&paintClock);

    std::vector<double> delays;
    int unmatched = 0;
    while (int(delays.size()) < wanted) {
        heard.clear();
        paints.clear();
        const std::uint64_t start = sinkprobe::writtenSoFar();  // silent: nothing is written meanwhile
        const std::size_t firstPiece = sinkprobe::pieceCount.load();
        QTest::keyClick(window.logView(), Qt::Key_Down, Qt::ControlModifier);
        // Until the paragraph's last sentence is heard, or the next stream is.
        const auto runOver = [&] {
            return !heard.empty() && (heard.back().stream != heard.front().stream || heard.size() == kSentences);
        };
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 60000 && !runOver())
            QTest::qWait(5);
        QTest::qWait(500);  // its highlight is painted
        QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
        const std::optional<qint64> begun = sinkprobe::pieceStartingAt(start, firstPiece);
        if (heard.empty() || heard.front().streamPosition != 0 || !begun) {
            std::fprintf(stderr, "a paragraph's stream did not start the run\n");
            return 1;
        }
        // The paragraph read: the one whose start the view highlighted first.
        int block = 0;
        while (block < view->shownBlocks() &&
               !paintedAt(paints, *begun, view->rangeCursor(block, 0, 0).selectionStart()))
            ++block;
        if (block == view->shownBlocks()) {
            std::fprintf(stderr, "the view highlighted no paragraph's start\n");
            return 1;
        }
        for (const Heard& h : heard) {
            if (h.stream != heard.front().stream || int(delays.size()) >= wanted)
                break;
            const std::optional<qint64> first = sinkprobe::pieceStartingAt(start + std::uint64_t(h.streamPosition / 2), firstPiece);
            const std::optional<qint64> painted =
                first ? paintedAt(paints, *first, view->rangeCursor(block, h.character, 0).selectionStart())
                      : std::nullopt;
            if (!painted) {
                ++unmatched;
                continue;
            }
            delays.push_back(double(*painted - *first) / 1e6);
        }
        sinkprobe::waitSilent(window);
        if (block + 1 >= view->shownBlocks())
            break;
    }
    speech::setSinkProbe(nullptr);
    if (delays.empty()) {
        std::fprintf(stderr, "no sentence was measured\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("highlight_bench: first sample of a sentence to its highlight painted, %zu sentences: "
                "min %.1f ms, median %.1f ms, max %.1f ms (goal 100 ms)\n",
                delays.size(), delays.front(), delays[delays.size() / 2], delays.back());
    if (unmatched)
        std::printf("  not counted: %d sentences without a piece starting at their first sample or without a "
                    "paint of their highlight\n",
                    unmatched);
    QTest::keyClick(window.logView(), Qt::Key_Q, Qt::ControlModifier);
    return 0;
}
