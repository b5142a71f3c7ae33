// The voice through the user's speech server: a speech-dispatcher of the test's own,
// speaking into a private PulseAudio server whose null sink is recorded. Every test runs
// with espeak-ng's module, which reports SSML marks (the rest of a stream is one message),
// and with a module that reports none (a message a sentence). The speech controls behave
// as with the built-in output; pause works at the sentence (resume starts the paused
// sentence again), as the server's messages allow.
#include "TSpVoice.h"

#include "SpeechOutput.h"
#include "SpeechServer.h"
#include "pulse_server.h"
#include "speech_dispatcher.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <climits>

using testenv::PulseRecorder;
using testenv::PulseServer;
using testenv::ScopedEnv;
using testenv::SpeechDispatcher;

namespace {

const QString kTwoSentences = QStringLiteral("Das ist der erste Satz, er dauert eine Weile. "
                                             "Das ist der zweite Satz, auch er dauert eine Weile.");

struct Heard {
    int stream;
    int character;
};

struct ModuleCase {
    const char* name;
    SpeechDispatcher::Module module;
    const char* firstVoice;  // the first German voice the server lists
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class ServerVoice : public ::testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override
    {
        if (!testenv::installed("speech-dispatcher") || !testenv::installed("pulseaudio"))
            GTEST_SKIP() << "speech-dispatcher or pulseaudio not installed";
        if (GetParam().module == SpeechDispatcher::Module::WithoutMarks &&
            (!testenv::installed("espeak-ng") || !testenv::installed("paplay")))
            GTEST_SKIP() << "the espeak-ng program or paplay not installed";
        pulse = std::make_unique<PulseServer>(testenv::makeDir("pulse"));
        ASSERT_TRUE(pulse->running()) << pulse->log();
        server = std::make_unique<SpeechDispatcher>(testenv::makeDir("speechd"), pulse->address(), GetParam().module);
        ASSERT_TRUE(server->running()) << server->log();
        address = std::make_unique<ScopedEnv>("SPEECHD_ADDRESS", server->address());
        voice = std::make_unique<TSpVoice>();
        voice->SetOutput(TSpVoice::Output::SpeechServer);
        QObject::connect(voice.get(), &TSpVoice::Sentence, voice.get(),
                         [this](int stream, qint64, int character, int) { heard.push_back({stream, character}); });
        QObject::connect(voice.get(), &TSpVoice::OutputFellBack, voice.get(), [this] { fellBack = true; });
    }

    void TearDown() override
    {
        voice.reset();
        if (server)
            server->stop();
    }

    bool waitFor(const std::function<bool()>& condition, int ms = 20000) { return QTest::qWaitFor(condition, ms); }

    void stopAll()
    {
        TSpVoiceStatus s;
        do {
            voice->Skip("Sentence", INT_MAX);
            s = voice->Status();
        } while (s.CurrentStreamNumber != s.LastStreamNumberQueued);
    }

    std::unique_ptr<PulseServer> pulse;
    std::unique_ptr<SpeechDispatcher> server;
    std::unique_ptr<ScopedEnv> address;
    std::unique_ptr<TSpVoice> voice;
    std::vector<Heard> heard;
    bool fellBack = false;
};

}  // namespace

TEST(SentenceSplitting, SentencesWithoutTheBlanksAroundThem)
{
    const QString text = QStringLiteral("  Guten Tag! Wie geht es Ihnen? Gut.\r\n ");
    const auto sentences = speech::splitSentences(text);
    QStringList parts;
    for (const auto& [first, last] : sentences)
        parts << text.mid(first, last - first);
    EXPECT_EQ(parts, QStringList({"Guten Tag!", "Wie geht es Ihnen?", "Gut."}));
    EXPECT_TRUE(speech::splitSentences(" \r\n ").empty());
}

TEST_P(ServerVoice, SpeaksThroughTheServerWithOneEventPerSentence)
{
    PulseRecorder recorder(*pulse);
    ASSERT_TRUE(recorder.waitConnected());
    const QString threeSentences = kTwoSentences + QStringLiteral(" Und ein dritter.");
    EXPECT_EQ(voice->Speak(threeSentences, 1), 1);
    EXPECT_EQ(voice->Speak(QStringLiteral("Noch ein Satz."), 1), 2);
    EXPECT_EQ(voice->Status().LastStreamNumberQueued, 2);
    EXPECT_TRUE(voice->WaitUntilDone(-1));
    QCoreApplication::processEvents();
    const TSpVoiceStatus status = voice->Status();
    EXPECT_EQ(status.CurrentStreamNumber, 2);
    EXPECT_EQ(status.LastStreamNumberQueued, 2);
    EXPECT_FALSE(fellBack);
    EXPECT_EQ(voice->output(), TSpVoice::Output::SpeechServer);

    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].stream, 1);
    EXPECT_EQ(heard[0].character, 0);
    EXPECT_EQ(heard[1].character, threeSentences.indexOf("Das ist der zweite"));
    EXPECT_EQ(heard[2].character, threeSentences.indexOf("Und ein dritter"));
    EXPECT_EQ(heard[2].stream, 1);
    EXPECT_EQ(heard[3].stream, 2);
    QTest::qWait(300);
    EXPECT_GT(testenv::loudWindows(recorder.stop(), PulseRecorder::kRate), 40) << "nothing came out of the server";
}

TEST_P(ServerVoice, SkipGoesSentenceBySentenceAndPastTheEndIntoTheNextStream)
{
    voice->Speak(kTwoSentences, 1);
    voice->Speak(QStringLiteral("Dritter Satz."), 1);
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(voice->Skip("Sentence", 1), 1);
    EXPECT_EQ(voice->Status().CurrentStreamNumber, 1);
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard[1].character, kTwoSentences.indexOf("Das ist der zweite"));
    EXPECT_EQ(voice->Skip("Sentence", 1), 1);
    EXPECT_EQ(voice->Status().CurrentStreamNumber, 2);
    EXPECT_TRUE(voice->WaitUntilDone(-1));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.back().stream, 2);
}

TEST_P(ServerVoice, StopLoopDropsEveryQueuedStreamAndFallsSilent)
{
    PulseRecorder recorder(*pulse);
    ASSERT_TRUE(recorder.waitConnected());
    for (int i = 0; i < 5; ++i)
        voice->Speak(kTwoSentences, 1);
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    QTest::qWait(500);
    stopAll();
    EXPECT_EQ(voice->Status().CurrentStreamNumber, 5);
    EXPECT_TRUE(voice->WaitUntilDone(5000));
    // The server's own buffers run out (slowly on a loaded machine); the five streams
    // left would go on for many seconds more.
    QTest::qWait(1500);
    const auto before = recorder.stop();
    PulseRecorder after(*pulse);
    ASSERT_TRUE(after.waitConnected());
    QTest::qWait(1000);
    EXPECT_EQ(testenv::loudWindows(after.stop(), PulseRecorder::kRate), 0) << "speech went on after the stop";
    EXPECT_GT(testenv::loudWindows(before, PulseRecorder::kRate), 0);
    for (const Heard& h : heard)
        EXPECT_EQ(h.stream, 1) << "a dropped stream was heard";
}

// The server's messages can be stopped but not held mid-sentence: a pause silences at
// once and resume starts the paused sentence from its beginning.
TEST_P(ServerVoice, PauseAtTheSentenceResumeStartsThePausedSentenceAgain)
{
    voice->Speak(kTwoSentences, 1);
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 1; }));
    QTest::qWait(700);
    voice->Pause();
    QTest::qWait(300);
    PulseRecorder recorder(*pulse);
    ASSERT_TRUE(recorder.waitConnected());
    QTest::qWait(1000);
    EXPECT_EQ(testenv::loudWindows(recorder.stop(), PulseRecorder::kRate), 0) << "speech went on while paused";
    EXPECT_FALSE(voice->WaitUntilDone(200));
    EXPECT_EQ(heard.size(), 1u);
    voice->Resume();
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard[1].stream, 1);
    EXPECT_EQ(heard[1].character, 0) << "resume starts the paused sentence again";
    EXPECT_TRUE(voice->WaitUntilDone(-1));
}

TEST_P(ServerVoice, BackStartsTheSentenceAgainAndGoesIntoTheStreamBefore)
{
    voice->Speak(QStringLiteral("Erster Text, ein einziger Satz."), 1);
    voice->Speak(kTwoSentences, 1);
    ASSERT_TRUE(waitFor([&] { return !heard.empty() && heard.back().stream == 2; }));
    QTest::qWait(500);
    voice->Skip("Sentence", 0);
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 3; }));
    EXPECT_EQ(heard[2].stream, 2);
    EXPECT_EQ(heard[2].character, 0);
    voice->Skip("Sentence", -1);
    EXPECT_EQ(voice->Status().CurrentStreamNumber, 1);
    ASSERT_TRUE(waitFor([&] { return heard.size() >= 5; }));
    EXPECT_EQ(heard[3].stream, 1);
    EXPECT_EQ(heard[4].stream, 2);
    stopAll();
}

TEST_P(ServerVoice, FasterRateShortensTheSpeechAfterTheConfirmation)
{
    auto loudness = [&](int percent) {
        PulseRecorder recorder(*pulse);
        EXPECT_TRUE(recorder.waitConnected());
        voice->SetRate(percent);
        voice->Speak(kTwoSentences, 1);
        EXPECT_TRUE(voice->WaitUntilDone(-1));
        QTest::qWait(300);
        return testenv::loudWindows(recorder.stop(), PulseRecorder::kRate);
    };
    const int normal = loudness(100);
    const int fastest = loudness(300);
    EXPECT_GT(normal, 50);
    EXPECT_LE(fastest, normal * 0.7) << fastest << " of " << normal;

    // A change in the middle: the confirmation, then the sentence again at the new rate.
    voice->Speak(kTwoSentences, 1);
    ASSERT_TRUE(waitFor([&] { return !heard.empty() && heard.back().stream == 3; }));
    const std::size_t seen = heard.size();
    QTest::qWait(500);
    voice->SetRate(150, QStringLiteral("langsamer"));
    EXPECT_EQ(voice->Status().CurrentStreamNumber, 3);
    ASSERT_TRUE(waitFor([&] { return heard.size() > seen; }));
    EXPECT_EQ(heard[seen].stream, 3);
    EXPECT_EQ(heard[seen].character, 0);
    stopAll();
}

TEST_P(ServerVoice, OffersTheServersGermanVoices)
{
    voice->Status();
    const std::vector<speech::VoiceChoice> voices = voice->Voices();
    ASSERT_FALSE(voices.empty());
    EXPECT_EQ(voices.front().identifier, GetParam().firstVoice);
    voice->SetVoice(voices.back().identifier);
    EXPECT_EQ(voice->Speak(QStringLiteral("Eine andere Stimme."), 1), 1);
    EXPECT_TRUE(voice->WaitUntilDone(-1));
}

TEST_P(ServerVoice, AServerThatIsGoneMakesTheBuiltInVoiceSpeak)
{
    server->stop();
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "null");
    EXPECT_EQ(voice->Speak(QStringLiteral("Hallo."), 1), 1);
    EXPECT_EQ(voice->output(), TSpVoice::Output::Builtin);
    EXPECT_TRUE(voice->WaitUntilDone(-1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fellBack);
}

// An interjection outlives a stop: after the stop it is still spoken (where a stop alone
// falls silent, see above), no dropped stream is heard, and the voice is done after it.
TEST_P(ServerVoice, AnInterjectionIsSpokenAfterAStop)
{
    for (int i = 0; i < 3; ++i)
        voice->Speak(kTwoSentences, 1);
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    voice->Interject(QStringLiteral("Die Audiodatei Brief an die Stadtwerke Nordheim ist fertig, sie liegt jetzt im "
                                    "Ordner Pagevox Ihrer Dokumente."));
    stopAll();
    EXPECT_FALSE(voice->WaitUntilDone(0));
    QTest::qWait(1500);  // what the server held of the text runs out
    PulseRecorder after(*pulse);
    ASSERT_TRUE(after.waitConnected());
    QTest::qWait(1000);
    EXPECT_GT(testenv::loudWindows(after.stop(), PulseRecorder::kRate), 5) << "the interjection was not heard";
    EXPECT_TRUE(voice->WaitUntilDone(-1));
    QCoreApplication::processEvents();
    for (const Heard& h : heard)
        EXPECT_EQ(h.stream, 1) << "a dropped stream was heard";
}

TEST(EnglishVoice, TheServersFirstPlainEnglishVoice)
{
    using speech::ServerVoiceEntry;
    const struct {
        const char* name;
        std::vector<ServerVoiceEntry> voices;
        std::string english;
    } cases[] = {
        {"plain voices", {{"German", "de", "none"}, {"English (America)", "en-us", "none"}, {"English", "en", "none"}},
         "English (America)"},
        {"variants before the plain voice",
         {{"German", "de", ""}, {"English+f3", "en", "f3"}, {"English", "en", ""}}, "English"},
        {"variants only", {{"English+m1", "en-gb", "m1"}, {"English+f2", "en-gb", "f2"}}, "English+m1"},
        {"no English voice", {{"German", "de", "none"}, {"Engadin", "rm", "none"}}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(speech::FindEnglishVoice(c.voices), c.english) << c.name;
}

// A German paragraph, an English one, a German one again, in one stream: every sentence is
// heard in order, and each paragraph is spoken by its language's voice (the generic module
// tells which voice it was asked for; espeak-ng's module speaks English with its own).
TEST_P(ServerVoice, AnEnglishParagraphIsSpokenWithTheEnglishVoice)
{
    const QString german = QStringLiteral("Das ist ein deutscher Absatz. Er hat zwei Sätze.");
    const QString english =
        QStringLiteral("Please press the green button and wait for the light. Then open the door.");
    const QString text = german + "\n" + english + "\n" + QStringLiteral("Und wieder Deutsch.");
    voice->Speak(text, 1);
    EXPECT_TRUE(voice->WaitUntilDone(-1));
    QCoreApplication::processEvents();
    std::vector<int> characters;
    for (const Heard& h : heard)
        characters.push_back(h.character);
    EXPECT_EQ(characters, (std::vector<int>{0, int(text.indexOf("Er hat")), int(text.indexOf("Please")),
                                            int(text.indexOf("Then")), int(text.indexOf("Und wieder"))}));
    if (GetParam().module == SpeechDispatcher::Module::WithoutMarks) {
        EXPECT_EQ(server->voicesAsked(), QStringList({"de", "de", "en", "en", "de"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Module, ServerVoice,
                         ::testing::Values(ModuleCase{"WithMarks", SpeechDispatcher::Module::EspeakNg, "German"},
                                           ModuleCase{"WithoutMarks", SpeechDispatcher::Module::WithoutMarks, "de"}),
                         [](const ::testing::TestParamInfo<ModuleCase>& info) { return info.param.name; });
