// Speech through a real PulseAudio server: a private server with a null sink,
// whose monitor is recorded while the voice speaks.
#include "TSpVoice.h"

#include "pulse_server.h"
#include "test_audio.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <climits>

using testenv::PulseRecorder;
using testenv::PulseServer;
using testenv::installed;
using testenv::ScopedEnv;

TEST(PulseVoice, SpeechComesOutOfARealServer)
{
    if (!installed("pulseaudio") || !installed("parec"))
        GTEST_SKIP() << "pulseaudio or parec not installed";
    PulseServer server(testenv::makeDir("pulse"));
    ASSERT_TRUE(server.running()) << server.log();

    PulseRecorder recorder(server);
    ASSERT_TRUE(recorder.waitConnected()) << "parec recorded nothing";

    {
        ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
        ScopedEnv address("PULSE_SERVER", server.address());
        TSpVoice voice;
        EXPECT_EQ(voice.Speak("Guten Tag. Das ist ein Test.", 1), 1);
        EXPECT_TRUE(voice.WaitUntilDone(-1));
    }
    QThread::msleep(300);
    const std::vector<std::int16_t> samples = recorder.stop();

    // Count 20 ms windows that carry sound: the two sentences take about two
    // seconds, of which well over half is voiced.
    const int loud = testenv::loudWindows(samples, PulseRecorder::kRate);
    EXPECT_GT(loud, 40) << "recorded " << samples.size() << " samples, " << loud << " loud windows";
    EXPECT_LT(loud, 200);
}

namespace {

const std::string kServerEnded =
    "Die Tonausgabe ist nicht erreichbar (Audio-Server beendet). Die Sprachausgabe versucht es weiter.";

// A short sentence, a long one (the one that is cut) and a short one.
const QString kCutText = QStringLiteral(
    "Guten Morgen. Dieser zweite Satz ist recht lang, damit der Audio-Server mitten in ihm beendet werden kann, "
    "während er noch eine ganze Weile weiter gesprochen würde. Das ist das Ende.");

double voicedSeconds(const std::vector<std::int16_t>& samples) { return testenv::loudWindows(samples, PulseRecorder::kRate) * 0.02; }

// How much speech the text holds: spoken by a voice of its own into a WAV
// file, as fast as possible.
double voicedSecondsOf(const QString& text)
{
    const QString wav = testenv::makeDir("reference") + "/reference.wav";
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "wav");
    ScopedEnv file("PAGEVOX_AUDIO_WAV", wav);
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "0");
    {
        TSpVoice voice;
        voice.Speak(text, 1);
        voice.WaitUntilDone(-1);
    }
    const auto recorded = testenv::readWav(wav);
    return recorded ? testenv::loudWindows(recorded->samples, recorded->rate) * 0.02 : 0;
}

// The character positions of the sentences as the voice reports them.
class Sentences {
public:
    explicit Sentences(TSpVoice& voice)
    {
        QObject::connect(&voice, &TSpVoice::Sentence,
                         [this](int, qint64, int character, int) { positions.push_back(character); });
    }
    bool waitFor(int character)
    {
        for (int i = 0; i < 1000; ++i) {
            if (std::find(positions.begin(), positions.end(), character) != positions.end())
                return true;
            QTest::qWait(10);
        }
        return false;
    }
    std::vector<int> positions;
};

enum class Moment { Speaking, Paused, Idle };

struct RestartCase {
    const char* name;
    Moment moment;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class PulseRestart : public ::testing::TestWithParam<RestartCase> {};

}  // namespace

// The server is killed and started again a second later: the voice finds it
// by itself, nothing is reported, and what was cut is heard from the start of
// its sentence.
TEST_P(PulseRestart, TheVoiceComesBackAndRepeatsTheCutSentence)
{
    if (!installed("pulseaudio") || !installed("parec"))
        GTEST_SKIP() << "pulseaudio or parec not installed";
    const QString dir = testenv::makeDir("pulse-restart");
    auto server = std::make_unique<PulseServer>(dir);
    ASSERT_TRUE(server->running()) << server->log();
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
    ScopedEnv address("PULSE_SERVER", server->address());
    const int cut = int(kCutText.indexOf("Dieser"));
    const Moment moment = GetParam().moment;

    TSpVoice voice;
    Sentences sentences(voice);
    if (moment == Moment::Idle) {
        voice.Speak("Hallo.", 1);
        ASSERT_TRUE(voice.WaitUntilDone(-1));
    } else {
        voice.Speak(kCutText, 1);
        ASSERT_TRUE(sentences.waitFor(cut));
        QTest::qWait(2500);  // well into the long sentence
        if (moment == Moment::Paused)
            voice.Pause();
    }
    server->kill();
    QTest::qWait(1000);
    server = std::make_unique<PulseServer>(dir);
    ASSERT_TRUE(server->running()) << server->log();
    PulseRecorder recorder(*server);
    ASSERT_TRUE(recorder.waitConnected());

    QString rest = kCutText.mid(cut);
    if (moment == Moment::Paused) {
        QTest::qWait(1500);  // reconnected meanwhile, and still silent
        voice.Resume();
    } else if (moment == Moment::Idle) {
        rest = QStringLiteral("Wieder da. Die Sprachausgabe geht weiter.");
        EXPECT_EQ(voice.Speak(rest, 1), 2);
    }
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    QTest::qWait(300);
    const std::vector<std::int16_t> samples = recorder.stop();

    const double heard = voicedSeconds(samples);
    const double expected = voicedSecondsOf(rest);
    EXPECT_NEAR(heard, expected, 0.1 * expected) << "heard " << heard << " s of speech after the restart";
    if (moment != Moment::Idle) {
        // The cut sentence begins again once the voice is back.
        EXPECT_EQ(std::count(sentences.positions.begin(), sentences.positions.end(), cut), 2);
        EXPECT_EQ(sentences.positions.back(), int(kCutText.indexOf("Das ist")));
    }
}

INSTANTIATE_TEST_SUITE_P(, PulseRestart,
                         ::testing::Values(RestartCase{"Speaking", Moment::Speaking}, RestartCase{"Paused", Moment::Paused},
                                           RestartCase{"Idle", Moment::Idle}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that stays away: after the voice has tried for ten seconds, the
// wait ends with the message that says so, later calls say the same, and once
// a server is back the next call speaks again.
TEST(PulseVoice, AServerThatStaysAwayIsReportedAndTheNextCallSpeaksAgain)
{
    if (!installed("pulseaudio") || !installed("parec"))
        GTEST_SKIP() << "pulseaudio or parec not installed";
    const QString dir = testenv::makeDir("pulse-gone");
    auto server = std::make_unique<PulseServer>(dir);
    ASSERT_TRUE(server->running()) << server->log();
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
    ScopedEnv address("PULSE_SERVER", server->address());
    TSpVoice voice;
    voice.Speak(kCutText, 1);
    QTest::qWait(300);
    server->kill();

    QElapsedTimer waited;
    waited.start();
    try {
        voice.WaitUntilDone(-1);
        ADD_FAILURE() << "WaitUntilDone did not throw";
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.what(), kServerEnded);
    }
    EXPECT_GE(waited.elapsed(), 9500) << "gave up before trying for ten seconds";
    try {
        voice.Speak("Hallo.", 1);
        ADD_FAILURE() << "Speak did not throw without a server";
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.what(), kServerEnded);
    }

    server = std::make_unique<PulseServer>(dir);
    ASSERT_TRUE(server->running()) << server->log();
    PulseRecorder recorder(*server);
    ASSERT_TRUE(recorder.waitConnected());
    EXPECT_GT(voice.Speak("Wieder da. Die Sprachausgabe geht weiter.", 1), 0);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    QTest::qWait(300);
    EXPECT_GT(voicedSeconds(recorder.stop()), 0.8);
}

namespace {

// pactl against the test's server; its standard output.
QString pactl(const PulseServer& server, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", server.address());
    process.setProcessEnvironment(env);
    process.start("pactl", args);
    process.waitForFinished(10000);
    EXPECT_EQ(process.exitCode(), 0) << "pactl " << args.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The first column of the first line of `pactl list short <what>` whose line contains `text`.
QString indexOf(const PulseServer& server, const QString& what, const QString& text)
{
    for (const QString& line : pactl(server, {"list", "short", what}).split('\n'))
        if (line.contains(text))
            return line.section('\t', 0, 0);
    return {};
}

struct DeviceCase {
    const char* name;
    std::function<void(const PulseServer&)> change;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class PulseDevice : public ::testing::TestWithParam<DeviceCase> {};

}  // namespace

// The output device changes under the running stream (a headset plugged in or
// pulled out, the default switched): the server moves the stream and speech
// goes on there, without the voice losing its stream and starting the
// sentence again. (The server moves recorders of a monitor along with the
// devices, so only the new device's recording is weighed.)
TEST_P(PulseDevice, SpeechGoesOnOnTheNewDevice)
{
    if (!installed("pulseaudio") || !installed("parec") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio, parec or pactl not installed";
    PulseServer server(testenv::makeDir("pulse-device"),
                       {"module-null-sink sink_name=headset rate=22050 channels=1", "module-rescue-streams"});
    ASSERT_TRUE(server.running()) << server.log();
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
    ScopedEnv address("PULSE_SERVER", server.address());
    PulseRecorder headset(server, "headset.monitor");
    ASSERT_TRUE(headset.waitConnected());

    TSpVoice voice;
    Sentences sentences(voice);
    voice.Speak(kCutText, 1);
    ASSERT_TRUE(sentences.waitFor(int(kCutText.indexOf("Dieser"))));
    QTest::qWait(1500);
    GetParam().change(server);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    QTest::qWait(300);

    const double after = voicedSeconds(headset.stop());
    EXPECT_GT(after, 2.0) << "the rest was not heard on the new device";
    EXPECT_TRUE(std::is_sorted(sentences.positions.begin(), sentences.positions.end()) &&
                std::adjacent_find(sentences.positions.begin(), sentences.positions.end()) == sentences.positions.end())
        << "a sentence began again: the stream was not moved but lost";
}

INSTANTIATE_TEST_SUITE_P(
    , PulseDevice,
    ::testing::Values(
        DeviceCase{"DefaultSwitched", [](const PulseServer& s) { pactl(s, {"set-default-sink", "headset"}); }},
        DeviceCase{"StreamMoved",
                   [](const PulseServer& s) {
                       pactl(s, {"move-sink-input", indexOf(s, "sink-inputs", "\t"), "headset"});
                   }},
        DeviceCase{"DeviceRemoved",
                   [](const PulseServer& s) {
                       pactl(s, {"unload-module", indexOf(s, "modules", "sink_name=auto_null")});
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

constexpr int kRate = PulseRecorder::kRate;

std::size_t samplesOf(int ms) { return static_cast<std::size_t>(kRate) * static_cast<std::size_t>(ms) / 1000; }

// Loud 20 ms windows in samples[from, to).
int loudBetween(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    to = std::min(to, samples.size());
    if (from >= to)
        return 0;
    return testenv::loudWindows(std::vector<std::int16_t>(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                                          samples.begin() + static_cast<std::ptrdiff_t>(to)),
                                kRate);
}

// The recording must be silent from this long after a mark: the 50 ms allowed, and the
// recorder's own latency, by which a mark can lie before the sample played at that moment.
const std::size_t kSettle = samplesOf(50 + 20);

}  // namespace

// Pause, resume and stop through the real sound server, judged on what it played.
TEST(PulseVoice, PauseAndStopFallSilentAtOnceAndResumeGoesOnWhereItPaused)
{
    if (!installed("pulseaudio") || !installed("parec"))
        GTEST_SKIP() << "pulseaudio or parec not installed";
    const double whole = voicedSecondsOf(kCutText);
    PulseServer server(testenv::makeDir("pulse-pause"));
    ASSERT_TRUE(server.running()) << server.log();
    PulseRecorder recorder(server);
    ASSERT_TRUE(recorder.waitConnected());
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
    ScopedEnv address("PULSE_SERVER", server.address());
    TSpVoice voice;

    // Paused in the middle of the long sentence for a second, then spoken to the end.
    voice.Speak(kCutText, 1);
    QTest::qWait(2000);
    const std::size_t paused = recorder.recorded();
    voice.Pause();
    QTest::qWait(1000);
    const std::size_t resumed = recorder.recorded();
    voice.Resume();
    ASSERT_TRUE(voice.WaitUntilDone(30000));
    QTest::qWait(300);
    const std::size_t spoken = recorder.recorded();

    // Spoken again and stopped in the middle.
    voice.Speak(kCutText, 1);
    QTest::qWait(2000);
    const std::size_t stopped = recorder.recorded();
    for (int i = 0; i < 100; ++i) {
        voice.Skip("Sentence", INT_MAX);
        const TSpVoiceStatus status = voice.Status();
        if (status.CurrentStreamNumber == status.LastStreamNumberQueued)
            break;
    }
    QTest::qWait(1000);
    const std::vector<std::int16_t> samples = recorder.stop();
    ASSERT_GT(samples.size(), stopped + samplesOf(900));

    EXPECT_GT(loudBetween(samples, paused - samplesOf(200), paused), 0) << "not speaking when paused";
    EXPECT_EQ(loudBetween(samples, paused + kSettle, resumed), 0) << "sound while paused";
    // Within moments, not at once: a loaded machine may take a while to feed the server again.
    EXPECT_GT(loudBetween(samples, resumed, resumed + samplesOf(800)), 0) << "no sound after resuming";
    // Nothing repeated, nothing lost: as much speech as the text holds.
    const double voiced = loudBetween(samples, 0, spoken) * 0.02;
    EXPECT_NEAR(voiced, whole, 0.2);

    EXPECT_GT(loudBetween(samples, stopped - samplesOf(200), stopped), 0) << "not speaking when stopped";
    EXPECT_EQ(loudBetween(samples, stopped + kSettle, samples.size()), 0) << "sound after the stop";
}
