// Speech through a real PulseAudio server: a private server with a null sink,
// whose monitor is recorded while the voice speaks.
#include "TSpVoice.h"

#include "pulse_server.h"
#include "test_audio.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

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

TEST(PulseVoice, AServerThatGoesAwayIsReportedAndNothingHangs)
{
    if (!installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio not installed";
    PulseServer server(testenv::makeDir("pulse-gone"));
    ASSERT_TRUE(server.running()) << server.log();
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
    ScopedEnv address("PULSE_SERVER", server.address());
    TSpVoice voice;
    voice.Speak("Dieser Text ist lang genug, um noch zu laufen, wenn der Server verschwindet. "
                "Er hat auch einen zweiten Satz, der eine Weile dauert.",
                1);
    QTest::qWait(300);
    server.stop();
    EXPECT_THROW(voice.WaitUntilDone(-1), SpeechError);
    EXPECT_THROW(voice.Speak("Hallo.", 1), SpeechError);  // no server to connect to
}
