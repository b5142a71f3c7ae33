// Key to first sound and key to silence, as a listener hears them: both outputs (the
// built-in voice and speech-dispatcher with its espeak-ng module) speak into the null
// sink of a private PulseAudio server whose monitor is read in 5 ms pieces, each stamped
// as it arrives. The reading's own delay (a few ms) is in every figure alike.
//
// A rate change is found here as the first quiet stretch longer than the text's own gaps;
// the built-in voice leaves none (the confirmation follows the cut at once): its figure
// comes from rate_bench, which finds the new samples themselves in the recording.
//
//   output_bench [runs]
#include "TSpVoice.h"

#include "monitor.h"
#include "pulse_server.h"
#include "speech_dispatcher.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using monitor::Clock;
using monitor::Listener;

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
