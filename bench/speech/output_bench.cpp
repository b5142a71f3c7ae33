// Key to first sound and key to silence, as a listener hears them: both outputs (the
// built-in voice and speech-dispatcher with its espeak-ng module) speak into the null
// sink of a private PulseAudio server whose monitor is read in 5 ms pieces, each stamped
// as it arrives. The reading's own delay (a few ms) is in every figure alike.
//
//   output_bench [runs]
#include "TSpVoice.h"

#include "pulse_server.h"
#include "speech_dispatcher.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 22050;
constexpr int kPiece = kRate / 200;  // 5 ms
constexpr double kLoud = 500.0;      // RMS of a piece that carries speech
constexpr auto kSilence = std::chrono::milliseconds(300);  // this long without sound: silent

// The monitor of the null sink, read on a thread; every piece keeps its arrival time and
// whether it was loud.
class Listener {
public:
    explicit Listener(const std::string& server)
    {
        const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = kPiece * 2;
        int error = 0;
        pa_ = pa_simple_new(server.c_str(), "output_bench", PA_STREAM_RECORD, "auto_null.monitor", "listen", &format,
                            nullptr, &attr, &error);
        if (!pa_) {
            std::fprintf(stderr, "cannot record: %s\n", pa_strerror(error));
            std::exit(1);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Listener()
    {
        stop_ = true;
        thread_.join();
        pa_simple_free(pa_);
    }

    // Milliseconds from `key` to the first loud piece after it; -1 if none within 5 s.
    double firstSound(Clock::time_point key)
    {
        return waitFor(key, [&](std::size_t i) { return pieces_[i].loud; });
    }

    // Milliseconds from `key` to the end of the last loud piece before kSilence of
    // silence; 0 if it was silent at once.
    double silence(Clock::time_point key)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            QThread::msleep(20);
            std::lock_guard lock(mutex_);
            Clock::time_point lastLoud = key;
            bool quiet = false;
            for (const Piece& p : pieces_) {
                if (p.at < key)
                    continue;
                if (p.loud)
                    lastLoud = p.at;
                else if (p.at - lastLoud >= kSilence) {
                    quiet = true;
                    break;
                }
            }
            if (quiet)
                return std::chrono::duration<double, std::milli>(lastLoud - key).count();
            if (Clock::now() > deadline)
                return -1;
        }
    }

    // For a change in the middle of speech: milliseconds from `key` to the first gap of at
    // least `gap` (the old speech cut off), and to the first sound after it.
    std::pair<double, double> cutAndNewSound(Clock::time_point key, std::chrono::milliseconds gap)
    {
        QThread::msleep(1500);
        std::lock_guard lock(mutex_);
        Clock::time_point quietSince{};
        double cut = -1;
        for (const Piece& p : pieces_) {
            if (p.at < key)
                continue;
            if (cut < 0) {
                if (p.loud)
                    quietSince = {};
                else if (quietSince == Clock::time_point{})
                    quietSince = p.at;
                else if (p.at - quietSince >= gap)
                    cut = std::chrono::duration<double, std::milli>(quietSince - key).count();
            } else if (p.loud) {
                return {std::max(0.0, cut), std::chrono::duration<double, std::milli>(p.at - key).count()};
            }
        }
        return {cut, -1};
    }

    // The longest silent stretch inside speech recorded since `from`, in ms.
    double longestGap(Clock::time_point from)
    {
        std::lock_guard lock(mutex_);
        Clock::time_point quietSince{};
        bool spoke = false;
        double longest = 0;
        for (const Piece& p : pieces_) {
            if (p.at < from)
                continue;
            if (p.loud) {
                if (spoke && quietSince != Clock::time_point{})
                    longest = std::max(longest, std::chrono::duration<double, std::milli>(p.at - quietSince).count());
                spoke = true;
                quietSince = {};
            } else if (quietSince == Clock::time_point{}) {
                quietSince = p.at;
            }
        }
        return longest;
    }

private:
    struct Piece {
        Clock::time_point at;
        bool loud;
    };

    double waitFor(Clock::time_point key, const std::function<bool(std::size_t)>& match)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                for (std::size_t i = 0; i < pieces_.size(); ++i)
                    if (pieces_[i].at >= key && match(i))
                        return std::chrono::duration<double, std::milli>(pieces_[i].at - key).count();
            }
            QThread::msleep(5);
        }
        return -1;
    }

    void run()
    {
        std::int16_t buffer[kPiece];
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(pa_, buffer, sizeof buffer, &error) < 0)
                return;
            double sum = 0;
            for (std::int16_t s : buffer)
                sum += double(s) * s;
            const bool loud = std::sqrt(sum / kPiece) > kLoud;
            std::lock_guard lock(mutex_);
            pieces_.push_back({Clock::now(), loud});
        }
    }

    pa_simple* pa_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Piece> pieces_;
};

void stopAll(TSpVoice& voice)
{
    TSpVoiceStatus s;
    do {
        voice.Skip("Sentence", INT_MAX);
        s = voice.Status();
    } while (s.CurrentStreamNumber != s.LastStreamNumberQueued);
}

void waitIdle(TSpVoice& voice)
{
    voice.WaitUntilDone(-1);
    QThread::msleep(400);
}

void pump(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
}

void print(const char* output, const char* what, std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty()) {
        std::printf("%-18s %-44s no data\n", output, what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-18s %-44s min %7.1f  median %7.1f  max %7.1f ms  (n=%zu)\n", output, what, values.front(),
                values[values.size() / 2], values.back(), values.size());
}

// A long sentence of voiced sounds, so that its own gaps stay short; and two sentences.
const QString kLong = QStringLiteral("Wir wollen lieber mal allein in einem langen Raum wohnen, wo wir immer wieder "
                                     "am Meer liegen, lernen und leise Lieder von Wellen, Wolken und Wiesen lesen.");
const QString kLast = QStringLiteral("Ein kurzer Satz. Und nun der letzte Satz, er dauert eine Weile lang.");

void measure(const char* name, TSpVoice& voice, Listener& ear, int runs)
{
    std::map<std::string, std::vector<double>> figures;
    voice.Speak(QStringLiteral("Start."), 1);  // connects
    waitIdle(voice);
    const auto gapFrom = Clock::now();
    voice.Speak(kLong, 1);
    waitIdle(voice);
    const double naturalGap = ear.longestGap(gapFrom);
    const auto cutGap = std::chrono::milliseconds(int(naturalGap) + 15);
    for (int run = 0; run < runs; ++run) {
        auto key = Clock::now();
        voice.Speak(kLong, 1);
        figures["speak -> first sound"].push_back(ear.firstSound(key));
        pump(800);
        key = Clock::now();
        voice.Pause();
        figures["pause -> silence"].push_back(ear.silence(key));
        key = Clock::now();
        voice.Resume();
        figures["resume -> first sound"].push_back(ear.firstSound(key));
        pump(800);
        key = Clock::now();
        voice.SetRate(run % 2 ? 100 : 125, QStringLiteral("schneller"));
        const auto [cut, heard] = ear.cutAndNewSound(key, cutGap);
        figures["rate change -> old sentence cut off"].push_back(cut);
        figures["rate change -> confirmation heard"].push_back(heard);
        pump(300);
        key = Clock::now();
        stopAll(voice);
        figures["stop -> silence"].push_back(ear.silence(key));
        waitIdle(voice);

        voice.Speak(kLast, 1);
        pump(2200);  // in the last sentence
        key = Clock::now();
        voice.Skip("Sentence", 1);
        figures["skip past the last sentence -> silence"].push_back(ear.silence(key));
        waitIdle(voice);
        voice.SetRate(100);
    }
    std::printf("%-18s longest gap inside the long sentence: %.0f ms (a cut-off counts from %lld ms of quiet)\n",
                name, naturalGap, static_cast<long long>(cutGap.count()));
    for (const auto& [what, values] : figures)
        print(name, what.c_str(), values);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir(QDir::tempPath() + "/pagevox-output-bench-XXXXXX");
    testenv::PulseServer pulse(dir.path() + "/pulse");
    if (!pulse.running()) {
        std::fprintf(stderr, "no PulseAudio server: %s\n", pulse.log().c_str());
        return 1;
    }
    setenv("PULSE_SERVER", pulse.address().toUtf8().constData(), 1);
    setenv("PAGEVOX_AUDIO_SINK", "pulse", 1);
    Listener ear(pulse.address().toStdString());
    std::printf("runs: %d; figures from the key to what the null sink's monitor delivers\n", runs);
    {
        TSpVoice voice;
        measure("built-in", voice, ear, runs);
    }
    testenv::SpeechDispatcher server(dir.path() + "/speechd", pulse.address());
    if (!server.running()) {
        std::fprintf(stderr, "no speech-dispatcher: %s\n", server.log().c_str());
        return 1;
    }
    setenv("SPEECHD_ADDRESS", server.address().toUtf8().constData(), 1);
    TSpVoice voice;
    voice.SetOutput(TSpVoice::Output::SpeechServer);
    bool fellBack = false;
    QObject::connect(&voice, &TSpVoice::OutputFellBack, [&] { fellBack = true; });
    measure("speech-dispatcher", voice, ear, runs);
    if (fellBack || voice.output() != TSpVoice::Output::SpeechServer)
        std::printf("speech-dispatcher could not be reached: the figures above are the built-in voice's\n");
    return 0;
}
