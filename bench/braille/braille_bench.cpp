// Through the real window, the real voice and brltty's virtual display driver: the delay from
// the moment the first sample of a sentence's first word is handed to the audio sink to the
// moment the display (the test's end of the vr driver's socket) receives cells showing that
// sentence with the word marked (goal: 100 ms). Prints the minimum, median and maximum.
//
// As in highlight_bench, the sink is the null sink paced at real time and stamps each piece of
// samples with the count taken before it; each run starts from silence with Ctrl+Down, so the
// stream's first sample is known and a sentence event's offset names its first sample exactly.
// The line is 80 cells wide and every sentence fits on it whole, in Kurzschrift.
//
// Usage: braille_bench [SENTENCES]   (default 40; offscreen unless QT_QPA_PLATFORM says)
#include "AudioSink.h"
#include "TSpVoice.h"
#include "document_files.h"
#include "main.h"
#include "virtual_display.h"
#include "sink_probe.h"
#include "window_bench.h"

#include <liblouis/liblouis.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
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

struct Heard {
    int stream;
    qint64 streamPosition;
    int character;
};

// A line the display received: when, and its cells.
struct Shown {
    qint64 ns;
    QByteArray cells;
};

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    windowbench::isolateHome(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PAGEVOX_AUDIO_SINK", "null");
    qputenv("PAGEVOX_AUDIO_PACE", "1");
    qputenv("BRLAPI_AUTH", "none");
    const int wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    QApplication app(argc, argv);

    if (!VirtualDisplay::available()) {
        std::fprintf(stderr, "brltty with its virtual driver is not installed\n");
        return 1;
    }
    constexpr int kCells = 80;
    VirtualDisplay display(kCells, home.path() + "/brltty");
    if (!display.start()) {
        std::fprintf(stderr, "brltty did not start\n");
        return 1;
    }
    qputenv("BRLAPI_HOST", display.brlapiHost().toUtf8());

    // Paragraphs of eight short sentences; a run reads one paragraph.
    constexpr int kSentences = 8;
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
    if (!windowbench::start(window))
        return 1;
    QElapsedTimer limit;
    limit.start();
    while (!window.logLines().contains(QStringLiteral("Die Braillezeile ist verbunden.")) && limit.elapsed() < 30000)
        QTest::qWait(20);
    if (limit.elapsed() >= 30000) {
        std::fprintf(stderr, "the window did not find the display\n");
        return 1;
    }
    sinkprobe::install();

    windowbench::openNewestFile(window);
    limit.restart();
    while (window.session().textBuffer().size() != paragraphs && limit.elapsed() < 60000)
        QTest::qWait(20);
    if (window.session().textBuffer().size() != paragraphs) {
        std::fprintf(stderr, "the document was not read\n");
        return 1;
    }
    QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
    sinkprobe::waitSilent(window);

    std::vector<Heard> heard;
    QObject::connect(window.voice(), &TSpVoice::Sentence, &window,
                     [&](int stream, qint64 position, int character, int) { heard.push_back({stream, position, character}); });
    // Each line the display receives, stamped as it arrives; polled every millisecond.
    std::vector<Shown> shown;
    QByteArray last;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QByteArray now = display.shown();
        if (now != last) {
            shown.push_back({sinkprobe::now(), now});
            last = now;
        }
    });
    poll.start();

    std::vector<double> delays;
    int unmatched = 0;
    while (int(delays.size()) < wanted) {
        heard.clear();
        shown.clear();
        const std::uint64_t start = sinkprobe::writtenSoFar();
        const std::size_t firstPiece = sinkprobe::pieceCount.load();
        QTest::keyClick(window.logView(), Qt::Key_Down, Qt::ControlModifier);
        const auto runOver = [&] {
            return !heard.empty() && (heard.back().stream != heard.front().stream || int(heard.size()) == kSentences);
        };
        limit.restart();
        while (limit.elapsed() < 60000 && !runOver())
            QTest::qWait(5);
        QTest::qWait(500);
        QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
        if (heard.empty() || heard.front().streamPosition != 0 || !sinkprobe::pieceStartingAt(start, firstPiece)) {
            std::fprintf(stderr, "a paragraph's stream did not start the run\n");
            return 1;
        }
        const ReadingPosition at = window.session().reader().position();
        const DocumentBlock& block = window.session().document().block(at.block);
        for (const Heard& h : heard) {
            if (h.stream != heard.front().stream || int(delays.size()) >= wanted)
                break;
            const int sentence = window.session().document().sentenceAt(at.block, h.character);
            const SentenceSpan& span = block.sentences.at(sentence);
            const QByteArray cells = ToWidth(LouisDots(block.text.mid(span.start, span.length), "de-g2.ctb"), kCells);
            const std::optional<qint64> first = sinkprobe::pieceStartingAt(start + std::uint64_t(h.streamPosition / 2), firstPiece);
            std::optional<qint64> arrived;
            for (const Shown& s : shown)
                if (first && s.ns >= *first - 20'000'000 && WithoutMark(s.cells) == cells && s.cells != cells) {
                    arrived = s.ns;
                    break;
                }
            if (!first || !arrived) {
                ++unmatched;
                continue;
            }
            delays.push_back(std::max(0.0, double(*arrived - *first) / 1e6));
        }
        sinkprobe::waitSilent(window);
        if (at.block + 1 >= window.session().document().blockCount())
            break;
    }
    speech::setSinkProbe(nullptr);
    if (delays.empty()) {
        std::fprintf(stderr, "no sentence was measured (%d not matched)\n", unmatched);
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("braille_bench: first sample of a sentence's first word to the display's cells showing it marked, "
                "%zu sentences: min %.1f ms, median %.1f ms, max %.1f ms (goal 100 ms)\n",
                delays.size(), delays.front(), delays[delays.size() / 2], delays.back());
    if (unmatched)
        std::printf("  not counted: %d sentences without a piece starting at their first sample or not shown\n",
                    unmatched);
    QTest::keyClick(window.logView(), Qt::Key_Q, Qt::ControlModifier);
    lou_free();
    return 0;
}
