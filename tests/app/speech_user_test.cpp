// The user's own speech through the real window: rate (Ctrl+Plus, Ctrl+Minus), one
// sentence back (Ctrl+B), voice choice (Ctrl+T) and the speech server's fallback.
#include "app_fixture.h"

#include "SpeechOutput.h"
#include "pulse_server.h"
#include "test_audio.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QSettings>
#include <QTest>

using testenv::PulseRecorder;
using testenv::PulseServer;

namespace {

struct Heard {
    int stream;
    int character;
};

// Every sentence the voice reaches, in order.
class SentenceLog {
public:
    explicit SentenceLog(TSpVoice* voice)
    {
        QObject::connect(voice, &TSpVoice::Sentence, voice,
                         [this](int stream, qint64, int character, int) { heard.push_back({stream, character}); });
    }
    std::vector<int> streams() const
    {
        std::vector<int> out;
        for (const Heard& h : heard)
            out.push_back(h.stream);
        return out;
    }
    std::vector<Heard> heard;
};

void setSetting(const QString& name, const QVariant& value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox");
    settings.setValue(name, value);
}

struct RateKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int rate;
    const char* word;
};

void PrintTo(const RateKeyCase& c, std::ostream* os) { *os << c.name; }

class RateKeys : public AppTest, public ::testing::WithParamInterface<RateKeyCase> {};

}  // namespace

TEST_P(RateKeys, OneStepFromNormalIsConfirmedOnceAndKept)
{
    start(Engine::Fake);
    clearLog();
    press(GetParam().key, GetParam().modifiers);
    EXPECT_EQ(log(), QStringList({GetParam().word}));
    EXPECT_EQ(window->voice()->Rate(), GetParam().rate);
    EXPECT_EQ(stored("Speech/Rate").toInt(), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(
    , RateKeys,
    ::testing::Values(RateKeyCase{"Plus", Qt::Key_Plus, Qt::ControlModifier, 125, "schneller"},
                      RateKeyCase{"PlusOfTheNumberPad", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 125,
                                  "schneller"},
                      RateKeyCase{"UnshiftedPlusKey", Qt::Key_Equal, Qt::ControlModifier, 125, "schneller"},
                      RateKeyCase{"Minus", Qt::Key_Minus, Qt::ControlModifier, 80, "langsamer"},
                      RateKeyCase{"MinusOfTheNumberPad", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 80,
                                  "langsamer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, RateStopsAtTheFastestAndTheSlowestStep)
{
    setSetting("Speech/Rate", 275);
    start(Engine::Fake);
    clearLog();
    press(Qt::Key_Plus);
    press(Qt::Key_Plus);
    EXPECT_EQ(log(), QStringList({"schneller", "schnellste Stufe"}));
    EXPECT_EQ(stored("Speech/Rate").toInt(), 300);
    destroyWindow();

    setSetting("Speech/Rate", 100);
    start(Engine::Fake);
    clearLog();
    press(Qt::Key_Minus);
    press(Qt::Key_Minus);
    EXPECT_EQ(log(), QStringList({"langsamer", "langsamste Stufe"}));
    EXPECT_EQ(window->voice()->Rate(), 80);
}

TEST_F(AppTest, AnUnusableStoredRateIsTheNormalRate)
{
    for (const QVariant& value : {QVariant("schnell"), QVariant(1000), QVariant(-5)}) {
        setSetting("Speech/Rate", value);
        start(Engine::Fake);
        EXPECT_EQ(window->voice()->Rate(), 100) << value.toString().toStdString();
        destroyWindow();
    }
}

// The sentence being spoken starts again; the stream numbers do not move.
TEST_F(AppTest, RateChangeInASentenceRestartsItWithoutNewStreams)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake);
    waitSpeechDone();
    TSpVoice* voice = window->voice();
    SentenceLog sentences(voice);
    press(Qt::Key_H);
    ASSERT_TRUE(waitFor([&] { return !sentences.heard.empty(); }));
    QTest::qWait(600);
    const TSpVoiceStatus before = voice->Status();
    ASSERT_EQ(sentences.heard.back().stream, before.CurrentStreamNumber);
    const std::size_t seen = sentences.heard.size();
    clearLog();
    press(Qt::Key_Plus);
    EXPECT_EQ(log(), QStringList({"schneller"}));
    EXPECT_EQ(voice->Status().CurrentStreamNumber, before.CurrentStreamNumber);
    EXPECT_EQ(voice->Status().LastStreamNumberQueued, before.LastStreamNumberQueued);
    ASSERT_TRUE(waitFor([&] { return sentences.heard.size() > seen; }));
    EXPECT_EQ(sentences.heard[seen].stream, before.CurrentStreamNumber) << "the interrupted line starts again";
    EXPECT_EQ(sentences.heard[seen].character, 0);
    press(Qt::Key_S);
}

// One sentence back through the help list, whose lines are a sentence each: after half a
// second of a line, Ctrl+B starts it again; pressed twice within a second, the line before.
TEST_F(AppTest, BackRepeatsTheSentenceAndTwiceGoesToTheOneBefore)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake);
    waitSpeechDone();
    TSpVoice* voice = window->voice();
    SentenceLog sentences(voice);
    press(Qt::Key_H);
    const int first = voice->Status().CurrentStreamNumber;
    ASSERT_TRUE(waitFor([&] { return voice->Status().CurrentStreamNumber == first + 1; }));
    QTest::qWait(800);
    press(Qt::Key_B);
    ASSERT_TRUE(waitFor([&] { return sentences.heard.size() >= 3; }));
    EXPECT_EQ(sentences.streams(), std::vector<int>({first, first + 1, first + 1})) << "the second line again";
    QTest::qWait(1200);  // more than a second after the first Ctrl+B, which would count as pressed twice
    press(Qt::Key_B);
    press(Qt::Key_B);
    EXPECT_EQ(voice->Status().CurrentStreamNumber, first);
    // After the three sentences above (a slow machine may hear the second line start once more
    // between the two presses): the first line again, then the second.
    auto firstThenSecondAgain = [&] {
        const std::vector<int> heard = sentences.streams();
        for (std::size_t i = 3; i + 1 < heard.size(); ++i)
            if (heard[i] == first && heard[i + 1] == first + 1)
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor(firstThenSecondAgain, 30000)) << "the first line again, then the second";
    press(Qt::Key_S);
}

TEST_F(AppTest, VoiceSelectionReadsTheVoicesAndKeepsTheChoice)
{
    start(Engine::Fake);
    const std::vector<speech::VoiceChoice> voices = window->voice()->Voices();
    ASSERT_GE(voices.size(), 3u);
    clearLog();
    answerPrompt("2");
    press(Qt::Key_T);
    QStringList expected = {"Die verfügbaren Stimmen werden jetzt vorgelesen, anschließend werden Sie aufgefordert, "
                            "die Nummer einzugeben."};
    for (std::size_t i = 0; i < voices.size(); ++i)
        expected << QString("Stimme Nummer %1, %2").arg(i).arg(voices[i].name);
    expected << "Geben Sie jetzt die Nummer ein und drücken Eingabe oder drücken Sie ESC um abzubrechen."
             << QString("Die Stimme, %1, wird jetzt verwendet.").arg(voices[2].name);
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(stored("Speech/Voice").toString(), voices[2].identifier);
    EXPECT_FALSE(window->inputStopped());

    destroyWindow();
    start(Engine::Fake);
    EXPECT_EQ(window->voice()->Voice(), voices[2].identifier);
    clearLog();
    answerPrompt("", false);
    press(Qt::Key_T);
    EXPECT_TRUE(log().contains(QString("Die zuletzt verwendete Stimme war %1, möchten Sie diese Stimme weiter "
                                       "verwenden, drücken Sie ESC bei der Stimmenauswahl")
                                   .arg(voices[2].name)));
    EXPECT_EQ(log().last(), "Möchten Sie die Stimmenauswahl wiederholen? Drücken Sie bitte erneut STRG + T .");
    EXPECT_EQ(stored("Speech/Voice").toString(), voices[2].identifier);
}

// The chosen voice is the one heard: the same sentence spoken after choosing a male voice and
// after choosing a female one differs in pitch, and the male voice chosen again speaks as before.
TEST_F(AppTest, TheChosenVoiceIsTheOneHeard)
{
    const QString wav = testenv::makeDir("voice-heard") + "/speech.wav";
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "wav");
    ScopedEnv file("PAGEVOX_AUDIO_WAV", wav);
    start(Engine::Fake);
    const std::vector<speech::VoiceChoice> voices = window->voice()->Voices();
    const auto indexOf = [&](const QString& name) {
        for (std::size_t i = 0; i < voices.size(); ++i)
            if (voices[i].name == name)
                return int(i);
        return -1;
    };
    const int male = indexOf("männlich 1"), female = indexOf("weiblich 1");
    ASSERT_GE(male, 0);
    ASSERT_GE(female, 0);
    const auto pitchAfterChoosing = [&](int n) {
        waitSpeechDone();
        answerPrompt(QString::number(n));
        press(Qt::Key_T);
        EXPECT_EQ(log().last(), QString("Die Stimme, %1, wird jetzt verwendet.").arg(voices[std::size_t(n)].name));
        waitSpeechDone();
        const std::size_t from = testenv::readWav(wav).value().samples.size();
        window->Announce("Ein Satz, an dem man die Stimme erkennt.", true);
        waitSpeechDone();
        const testenv::Wav all = testenv::readWav(wav).value();
        const std::vector<std::int16_t> sentence(all.samples.begin() + std::ptrdiff_t(std::min(from, all.samples.size())),
                                                 all.samples.end());
        return testenv::medianPitch(sentence, all.rate);
    };
    const double first = pitchAfterChoosing(male);
    const double other = pitchAfterChoosing(female);
    const double firstAgain = pitchAfterChoosing(male);
    ASSERT_GT(first, 0) << "the sentence was not heard";
    EXPECT_NEAR(firstAgain, first, first * 0.1) << "the same voice did not speak alike";
    EXPECT_GT(other, first * 1.3) << "the female voice chosen did not speak higher than the male one";
}

TEST_F(AppTest, AnUnreachableSpeechServerIsReportedOnceAndTheBuiltInVoiceSpeaks)
{
    setSetting("Speech/Output", "speech-dispatcher");
    ScopedEnv address("SPEECHD_ADDRESS", "unix_socket:" + testenv::makeDir("no-server") + "/speechd.sock");
    start(Engine::Fake);
    waitSpeechDone();
    const QString notice = "Der Sprachserver ist nicht erreichbar, es wird die eingebaute Stimme verwendet.";
    EXPECT_EQ(log(), QStringList({kWelcome1, notice, kWelcome2}));
    EXPECT_EQ(window->voice()->output(), TSpVoice::Output::Builtin);
    clearLog();
    press(Qt::Key_S);
    EXPECT_EQ(log(), QStringList({kStopped}));
}

// Through a real PulseAudio server: the first help line, recorded at the normal rate and
// after three steps faster, and again after a restart of the program.
TEST_F(AppTest, ThreeStepsFasterMakeAHelpLineShorterAndHoldAfterARestart)
{
    if (!testenv::installed("pulseaudio") || !testenv::installed("parec"))
        GTEST_SKIP() << "pulseaudio or parec not installed";
    PulseServer server(testenv::makeDir("pulse-rate"));
    ASSERT_TRUE(server.running()) << server.log();
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
    ScopedEnv address("PULSE_SERVER", server.address());

    auto firstHelpLine = [&] {
        waitSpeechDone();
        PulseRecorder recorder(server);
        EXPECT_TRUE(recorder.waitConnected());
        clearLog();
        press(Qt::Key_H);
        TSpVoice* voice = window->voice();
        const int first = voice->Status().LastStreamNumberQueued - int(log().size()) + 1;
        // What was recorded when the second line began: the first line, whole.
        EXPECT_TRUE(waitFor([&] { return voice->Status().CurrentStreamNumber > first; }));
        const std::size_t end = recorder.recorded();
        press(Qt::Key_S);
        std::vector<std::int16_t> samples = recorder.stop();
        samples.resize(std::min(samples.size(), end));
        return testenv::loudWindows(samples, PulseRecorder::kRate);
    };

    start(Engine::Fake);
    const int normal = firstHelpLine();
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Plus);
    const int faster = firstHelpLine();
    destroyWindow();
    start(Engine::Fake);
    EXPECT_EQ(window->voice()->Rate(), 175);
    const int afterRestart = firstHelpLine();

    // 175 % speaks the line in about 0.6 of the time; the end of the line is found by polling,
    // which on a loaded machine adds a few windows of the next line. An unchanged rate is 1.0.
    EXPECT_GT(normal, 100) << "the line was not heard";
    EXPECT_LE(faster, normal * 0.8) << faster << " of " << normal << " loud windows";
    EXPECT_LE(afterRestart, normal * 0.8) << afterRestart << " of " << normal << " loud windows";
}
