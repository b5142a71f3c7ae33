// Export speed: a 10-page German document (about 2800 characters a page) saved as text and
// MP3 through the Exporter and its helper process, timed from start to the finished MP3,
// and as a DAISY book through the DaisyExporter, timed from start to the named folder.
// Printed as a multiple of real time (seconds of audio per second of work), alone and
// while the voice speaks a long text through the null sink paced at real time; for the
// latter also how far the live speech fell behind its pace (the largest gap between two
// pieces handed to the sink, beyond the length of the piece). The helper's CPU time shows
// the speed on an otherwise idle core: wall time also counts the waits for a busy machine
// (the helper runs at a lower priority), so the machine's load is printed before and after.
//
//   export_bench [runs]
#include "AudioSink.h"
#include "DaisyExporter.h"
#include "Exporter.h"
#include "TSpVoice.h"
#include "cpu_time.h"
#include "page_renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kPages = 10;
constexpr int kCharsPerPage = 2800;
constexpr double kBytesPerSecond = 48000 / 8.0;  // 48 kbit/s constant bit rate

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> g_lastWriteNs{0};
std::atomic<std::int64_t> g_worstLateNs{0};
std::atomic<std::int64_t> g_lastPieceNs{0};
int g_rate = 22050;

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Lateness of the live speech: a piece arriving later than the previous one lasted.
void probe(speech::SinkEvent event, std::size_t samples)
{
    if (event != speech::SinkEvent::Written)
        return;
    const std::int64_t now = nowNs();
    const std::int64_t last = g_lastWriteNs.exchange(now);
    const std::int64_t piece = g_lastPieceNs.exchange(std::int64_t(samples) * 1'000'000'000 / g_rate);
    if (last != 0) {
        const std::int64_t late = now - last - piece;
        std::int64_t worst = g_worstLateNs.load();
        while (late > worst && !g_worstLateNs.compare_exchange_weak(worst, late)) {
        }
    }
}

ExportRequest document(const QString& folder)
{
    ExportRequest request;
    const QStringList paragraphs = pagerender::sampleParagraphs();
    int next = 0;
    for (int page = 1; page <= kPages; ++page) {
        int chars = 0;
        while (chars < kCharsPerPage) {
            const QString& paragraph = paragraphs.at(next++ % paragraphs.size());
            request.blocks << paragraph;
            request.pages << page;
            chars += int(paragraph.size());
        }
    }
    request.folder = folder;
    request.helperProgram = PAGEVOX_EXPORT_HELPER;
    request.when = QDateTime::currentDateTime();
    return request;
}

struct Result {
    double audioSeconds = 0;
    double wallSeconds = 0;
    double helperCpuSeconds = 0;
    bool ok = false;
};

Result exportOnce()
{
    QTemporaryDir dir;
    Exporter exporter;
    QString audio;
    QObject::connect(&exporter, &Exporter::audioSaved, [&](const QString& name) { audio = name; });
    QObject::connect(&exporter, &Exporter::failed,
                     [](const QString& why) { std::fprintf(stderr, "export failed: %s\n", qPrintable(why)); });
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    exporter.start(document(dir.path()));
    while (exporter.running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Result result;
    result.wallSeconds = timer.nsecsElapsed() / 1e9;
    result.helperCpuSeconds = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    if (audio.isEmpty())
        return result;
    result.audioSeconds = QFileInfo(dir.filePath(audio)).size() / kBytesPerSecond;
    result.ok = true;
    return result;
}

// The same document as a DAISY book; its audio is the sum of its sections' MP3 files.
Result daisyOnce()
{
    QTemporaryDir dir;
    DaisyExporter exporter;
    QString book;
    QObject::connect(&exporter, &DaisyExporter::saved, [&](const QString& name) { book = name; });
    QObject::connect(&exporter, &DaisyExporter::failed,
                     [](const QString& why) { std::fprintf(stderr, "DAISY export failed: %s\n", qPrintable(why)); });
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    exporter.start(document(dir.path()));
    while (exporter.running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Result result;
    result.wallSeconds = timer.nsecsElapsed() / 1e9;
    result.helperCpuSeconds = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    if (book.isEmpty())
        return result;
    for (const QFileInfo& audio : QDir(dir.filePath(book)).entryInfoList({"*.mp3"}, QDir::Files))
        result.audioSeconds += audio.size() / kBytesPerSecond;
    result.ok = true;
    return result;
}

// The load average of the last minute, as /proc/loadavg gives it.
double loadAverage()
{
    double load = -1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}

void report(const char* label, std::vector<Result> results)
{
    std::sort(results.begin(), results.end(),
              [](const Result& a, const Result& b) { return a.wallSeconds < b.wallSeconds; });
    const Result& best = results.front();
    const Result& median = results[results.size() / 2];
    std::printf("%-28s %7.1f s of audio: best %5.2f s = %6.1fx real time, median %5.2f s = %6.1fx; "
                "helper CPU %5.2f s = %6.1fx real time per core\n",
                label, best.audioSeconds, best.wallSeconds, best.audioSeconds / best.wallSeconds, median.wallSeconds,
                median.audioSeconds / median.wallSeconds, best.helperCpuSeconds,
                best.audioSeconds / best.helperCpuSeconds);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("PAGEVOX_AUDIO_SINK", "null");
    qputenv("PAGEVOX_AUDIO_PACE", "1");
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double loadBefore = loadAverage();

    std::vector<Result> alone;
    for (int i = 0; i < runs; ++i) {
        alone.push_back(exportOnce());
        if (!alone.back().ok)
            return 1;
    }
    report("export alone:", alone);
    std::vector<Result> daisyAlone;
    for (int i = 0; i < runs; ++i) {
        daisyAlone.push_back(daisyOnce());
        if (!daisyAlone.back().ok)
            return 1;
    }
    report("DAISY book alone:", daisyAlone);

    TSpVoice voice;
    speech::setSinkProbe(&probe);
    const QStringList paragraphs = pagerender::sampleParagraphs();
    for (int i = 0; i < 20; ++i)
        voice.Speak(paragraphs.at(i % paragraphs.size()), TSpVoice::SVSFlagsAsync);
    voice.WaitUntilDone(1000);  // speech is under way
    g_worstLateNs = 0;
    std::vector<Result> speaking;
    for (int i = 0; i < runs; ++i) {
        speaking.push_back(exportOnce());
        if (!speaking.back().ok)
            return 1;
    }
    std::vector<Result> daisySpeaking;
    for (int i = 0; i < runs; ++i) {
        daisySpeaking.push_back(daisyOnce());
        if (!daisySpeaking.back().ok)
            return 1;
    }
    const double worstLateMs = g_worstLateNs.load() / 1e6;
    const bool stillSpeaking = !voice.WaitUntilDone(0);
    voice.Shutdown();
    report("export while speech plays:", speaking);
    report("DAISY book while speech plays:", daisySpeaking);
    std::printf("live speech during the exports: largest gap beyond its pace %.1f ms%s\n", worstLateMs,
                stillSpeaking ? "" : " (speech ended before the last export)");
    std::printf("machine load (1-minute average) before %.2f, after %.2f, on %u cores\n", loadBefore, loadAverage(),
                std::thread::hardware_concurrency());
    return 0;
}
