// Speech timings: Speak to the first sample in the sink, Pause and stop to
// silence, and synthesis speed. The sink is the one PAGEVOX_AUDIO_SINK names
// (pulse by default; "null" is paced at PAGEVOX_AUDIO_PACE, default real time).
// Then, where pulseaudio is installed, a private server of its own is killed
// in the middle of speech and started again a second later: the time from its
// return (its socket accepts clients) to the first sample written to it.
//
//   speech_bench [runs]
#include "AudioSink.h"
#include "Synthesizer.h"
#include "TSpVoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::atomic<std::int64_t> g_firstWritten{0};
std::atomic<std::int64_t> g_silent{0};
std::atomic<std::uint64_t> g_samples{0};

void probe(speech::SinkEvent event, std::size_t samples)
{
    std::int64_t none = 0;
    if (event == speech::SinkEvent::Written) {
        g_samples += samples;
        g_firstWritten.compare_exchange_strong(none, nowNs());
    } else {
        g_silent.compare_exchange_strong(none, nowNs());
    }
}

void resetProbe()
{
    g_firstWritten = 0;
    g_silent = 0;
}

// Milliseconds from `start` until `stamp` is set (waiting up to 5 s); -1 if never.
double waitFor(const std::atomic<std::int64_t>& stamp, std::int64_t start)
{
    for (int i = 0; i < 50000 && stamp.load() == 0; ++i)
        QThread::usleep(100);
    const std::int64_t at = stamp.load();
    return at ? double(at - start) / 1e6 : -1;
}

void stopAll(TSpVoice& voice)
{
    TSpVoiceStatus s;
    do {
        voice.Skip("Sentence", INT_MAX);
        s = voice.Status();
    } while (s.CurrentStreamNumber != s.LastStreamNumberQueued);
}

void print(const char* what, std::vector<double> values, const char* unit)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty()) {
        std::printf("%-40s no data\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-40s min %8.2f  median %8.2f  max %8.2f %s  (n=%zu)\n", what, values.front(),
                values[values.size() / 2], values.back(), unit, values.size());
}

const char* kText = "Der Scanner hat die Seite gelesen. Sie enthält drei Textblöcke. "
                    "Bitte geben Sie die Nummer des Blocks ein, der vorgelesen werden soll.";

// A pulseaudio daemon with a null sink on a socket in `dir`; returns once the
// socket accepts clients (nullptr if it never does).
std::unique_ptr<QProcess> startServer(const QString& dir)
{
    const QString runtime = dir + "/runtime";
    const QString socket = runtime + "/native";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::remove(socket);
    auto server = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("PULSE_RUNTIME_PATH", runtime);
    env.insert("PULSE_STATE_PATH", dir + "/state");
    env.remove("PULSE_SERVER");
    server->setProcessEnvironment(env);
    server->setStandardOutputFile(QProcess::nullDevice());
    server->setStandardErrorFile(QProcess::nullDevice());
    server->start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--system=false",
                                 "--load=module-null-sink sink_name=auto_null rate=22050 channels=1",
                                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    for (int i = 0; i < 100000 && !QFile::exists(socket); ++i)
        QThread::usleep(100);
    if (!QFile::exists(socket))
        return nullptr;
    return server;
}

// Server killed mid-speech, back after a second: milliseconds from its return
// to the first sample written to it, one figure per run. With `call`, the
// voice is asked for its status as the server returns, as a key press would.
std::vector<double> serverReturn(int runs, bool call)
{
    std::vector<double> figures;
    QTemporaryDir dir;
    auto server = startServer(dir.path());
    if (!server)
        return figures;
    setenv("PAGEVOX_AUDIO_SINK", "pulse", 1);
    setenv("PULSE_SERVER", ("unix:" + dir.path() + "/runtime/native").toUtf8().constData(), 1);
    TSpVoice voice;
    for (int run = 0; run < runs && server; ++run) {
        resetProbe();
        voice.Speak(kText, TSpVoice::SVSFlagsAsync);
        waitFor(g_firstWritten, nowNs());
        QThread::msleep(500);
        server->kill();
        server->waitForFinished();
        QThread::msleep(1000);
        resetProbe();  // nothing can be written before the server is back
        server = startServer(dir.path());
        const std::int64_t back = nowNs();
        if (call)
            voice.Status();
        figures.push_back(waitFor(g_firstWritten, back));
        stopAll(voice);
        voice.WaitUntilDone(-1);
    }
    voice.Shutdown();
    if (server) {
        server->terminate();
        server->waitForFinished();
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const char* sinkName = std::getenv("PAGEVOX_AUDIO_SINK");
    std::printf("sink: %s, pace: %s, runs: %d\n", sinkName ? sinkName : "pulse",
                std::getenv("PAGEVOX_AUDIO_PACE") ? std::getenv("PAGEVOX_AUDIO_PACE") : "1", runs);
    speech::setSinkProbe(probe);

    std::vector<double> firstSample, pauseSilent, stopSilent, stopLoop, connect;
    try {
        TSpVoice voice;
        std::int64_t start = nowNs();
        voice.Status();  // connects: espeak-ng once per process, then the sink
        std::printf("first connection (espeak-ng and sink): %.2f ms\n", double(nowNs() - start) / 1e6);
        for (int run = 0; run < runs; ++run) {
            TSpVoice other;
            start = nowNs();
            other.Status();
            connect.push_back(double(nowNs() - start) / 1e6);
        }
        for (int run = 0; run < runs; ++run) {
            resetProbe();
            start = nowNs();
            voice.Speak(kText, TSpVoice::SVSFlagsAsync);
            firstSample.push_back(waitFor(g_firstWritten, start));

            QThread::msleep(300);
            resetProbe();
            start = nowNs();
            voice.Pause();
            pauseSilent.push_back(waitFor(g_silent, start));

            QThread::msleep(100);
            voice.Resume();
            QThread::msleep(300);
            voice.Speak(kText, TSpVoice::SVSFlagsAsync);
            resetProbe();
            start = nowNs();
            stopAll(voice);
            stopLoop.push_back(double(nowNs() - start) / 1e6);
            stopSilent.push_back(waitFor(g_silent, start));
            voice.WaitUntilDone(-1);
        }
    } catch (const SpeechError& e) {
        std::fprintf(stderr, "speech error: %s\n", e.what());
        return 1;
    }
    print("connect a further voice (sink, player)", connect, "ms");
    print("Speak -> first sample in sink", firstSample, "ms");
    print("Pause -> sink silent", pauseSilent, "ms");
    print("stop (Skip loop) -> sink silent", stopSilent, "ms");
    print("stop loop itself", stopLoop, "ms");

    if (!QStandardPaths::findExecutable("pulseaudio").isEmpty()) {
        try {
            print("server back -> first sample written again", serverReturn(std::min(runs, 5), false), "ms");
            print("  the same, a call as the server returns", serverReturn(std::min(runs, 5), true), "ms");
        } catch (const SpeechError& e) {
            std::fprintf(stderr, "speech error after a server restart: %s\n", e.what());
            return 1;
        }
    } else {
        std::printf("%-40s pulseaudio not installed\n", "server back -> first sample written again");
    }

    // Synthesis speed: an unpaced null sink takes audio as fast as it comes.
    setenv("PAGEVOX_AUDIO_SINK", "null", 1);
    setenv("PAGEVOX_AUDIO_PACE", "0", 1);
    std::vector<double> speed;
    TSpVoice fast;
    const int rate = speech::Synthesizer::instance().start();
    for (int run = 0; run < runs; ++run) {
        g_samples = 0;
        const std::int64_t start = nowNs();
        for (int i = 0; i < 5; ++i)
            fast.Speak(kText, TSpVoice::SVSFlagsAsync);
        fast.WaitUntilDone(-1);
        const double seconds = double(nowNs() - start) / 1e9;
        speed.push_back(double(g_samples.load()) / rate / seconds);
    }
    print("synthesis speed", speed, "x real time");
    return 0;
}
