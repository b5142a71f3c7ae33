// Rate key to the new rate heard, through the real window. The first help line is read into
// the null sink of a private PulseAudio server; 1.5 s into it Ctrl+Plus is pressed (every
// other run Ctrl+Minus, back to the normal rate). The key flushes the old sentence's audio
// and the sink takes the confirmation at the new rate, then the sentence again: those
// samples (written in the sink's next epoch) are caught as the sink takes them, and their
// first loud 20 ms are looked up sample for sample in the recording of the sink's monitor.
// Printed, from the key press (before Qt delivers it) to the monitor's delivery of the 5 ms
// piece that holds it:
//   - the first sample of the new rendering (where the old sentence was cut off),
//   - the first loud 5 ms of the confirmation: the new rate is heard (an upper bound in the
//     runs marked "loud 20 ms no. N", see below).
//
//   rate_bench [runs]
#include "AudioSink.h"
#include "main.h"
#include "window_bench.h"
#include "monitor.h"
#include "pulse_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace {

using monitor::Clock;

// The sink's samples: the epoch of the last write always, the samples only while armed.
std::mutex g_mutex;
bool g_armed = false;
std::uint64_t g_lastEpoch = 0;
std::uint64_t g_keyEpoch = 0;
std::vector<std::int16_t> g_written;  // samples taken in a later epoch than g_keyEpoch

void probe(std::span<const std::int16_t> samples, std::uint64_t epoch)
{
    std::lock_guard lock(g_mutex);
    g_lastEpoch = epoch;
    if (g_armed && epoch > g_keyEpoch)
        g_written.insert(g_written.end(), samples.begin(), samples.end());
}

void arm()
{
    std::lock_guard lock(g_mutex);
    g_keyEpoch = g_lastEpoch;
    g_written.clear();
    g_armed = true;
}

std::vector<std::int16_t> disarm()
{
    std::lock_guard lock(g_mutex);
    g_armed = false;
    return std::move(g_written);
}

// Index of the first loud 5 ms piece of `samples`, if any.
std::optional<std::size_t> firstLoud(const std::vector<std::int16_t>& samples)
{
    for (std::size_t at = 0; at + monitor::kPiece <= samples.size(); at += monitor::kPiece) {
        double sum = 0;
        for (std::size_t i = at; i < at + monitor::kPiece; ++i)
            sum += double(samples[i]) * samples[i];
        if (std::sqrt(sum / monitor::kPiece) > monitor::kLoud)
            return at;
    }
    return std::nullopt;
}

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void report(const char* what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("%-62s no data\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-62s min %6.1f  median %6.1f  max %6.1f ms  (n=%zu)\n", what, values.front(),
                values[values.size() / 2], values.back(), values.size());
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    windowbench::isolateHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QApplication app(argc, argv);
    testenv::PulseServer pulse(home.path() + "/pulse");
    if (!pulse.running()) {
        std::fprintf(stderr, "no PulseAudio server: %s\n", pulse.log().c_str());
        return 1;
    }
    qputenv("PULSE_SERVER", pulse.address().toUtf8());
    qputenv("PAGEVOX_AUDIO_SINK", "pulse");
    monitor::Listener ear(pulse.address().toStdString());
    speech::setSampleProbe(probe);

    TMainFM window(QStringLiteral(PAGEVOX_PROGRAM));
    if (!windowbench::start(window))
        return 1;
    TSpVoice* voice = window.voice();
    if (!QTest::qWaitFor([&] { return voice->WaitUntilDone(0); }, 30000)) {
        std::fprintf(stderr, "the welcome did not end\n");
        return 1;
    }

    std::vector<double> cut, heard;
    int missed = 0;
    for (int run = 0; run < runs; ++run) {
        const bool faster = run % 2 == 0;
        const auto helpAsked = Clock::now();
        QTest::keyClick(window.logView(), Qt::Key_H, Qt::ControlModifier);
        if (ear.firstSound(helpAsked) < 0) {
            std::fprintf(stderr, "the help line was not heard\n");
            return 1;
        }
        QTest::qWait(1500);  // in the middle of the line
        arm();
        const auto key = Clock::now();
        QTest::keyClick(window.logView(), faster ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier);
        QTest::qWait(1500);
        const std::vector<std::int16_t> written = disarm();
        QTest::keyClick(window.logView(), Qt::Key_S, Qt::ControlModifier);
        QTest::qWait(500);

        const std::optional<std::size_t> loud = firstLoud(written);
        const std::size_t needle = 4 * monitor::kPiece;  // 20 ms
        // The first loud 20 ms, or, should those not be in the recording as they were written
        // (the server's rewind at the flush can change the first samples after the cut), the
        // first of the next ones that is: then the figure is when those were heard, later
        // than the first loud sound, and the new rendering's start is counted back from them.
        std::optional<monitor::Listener::Match> match;
        std::size_t later = 0;
        for (; loud && !match && later < 10 && *loud + (later + 1) * needle <= written.size(); ++later)
            match = ear.find(std::span(written).subspan(*loud + later * needle, needle), key);
        const std::size_t back = match ? *loud + (later - 1) * needle : 0;
        const auto start = match && match->index >= back ? ear.arrival(match->index - back) : std::nullopt;
        const auto sound = match ? ear.arrival(match->index) : std::nullopt;
        if (!start || !sound) {
            ++missed;
            std::printf("run %2d (%s): the new rendering was not found in the recording (%zu samples written)\n",
                        run + 1, faster ? "Ctrl+Plus" : "Ctrl+Minus", written.size());
            continue;
        }
        cut.push_back(ms(key, *start));
        heard.push_back(ms(key, *sound));
        std::printf("run %2d (%s): new rendering at the monitor %.1f ms, confirmation heard %.1f ms (%s match%s)\n",
                    run + 1, faster ? "Ctrl+Plus" : "Ctrl+Minus", cut.back(), heard.back(),
                    match->exact ? "exact" : "closest",
                    later > 1 ? qPrintable(QStringLiteral(", loud 20 ms no. %1").arg(later)) : "");
    }
    report("rate key -> first sample of the new rendering at the monitor", cut);
    report("rate key -> confirmation heard at the new rate (first loud 5 ms)", heard);
    if (missed)
        std::printf("%d of %d runs not found in the recording\n", missed, runs);
    return missed == runs ? 1 : 0;
}
