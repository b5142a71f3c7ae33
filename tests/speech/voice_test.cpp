// The voice end to end: espeak-ng's German voice into the null and WAV sinks.
#include "TSpVoice.h"
#include "AudioSink.h"

#include "test_audio.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>

using testenv::ScopedEnv;

namespace {

const QString kThreeSentences = QStringLiteral("Guten Tag. Das ist ein kurzer Test. Auf Wiedersehen.");

QString longText(int sentences)
{
    QString text;
    for (int i = 0; i < sentences; ++i)
        text += QStringLiteral("Dies ist der Satz Nummer %1, er enthält Umlaute wie Größe und Übung. ").arg(i + 1);
    return text;
}

// Runs the stop loop of the program: skip the rest of the current stream until
// no stream waits behind it. Returns the passes it needed (capped, so a voice
// that never meets the condition fails instead of hanging).
int stopAll(TSpVoice& voice)
{
    int passes = 0;
    TSpVoiceStatus status;
    do {
        voice.Skip("Sentence", INT_MAX);
        status = voice.Status();
    } while (status.CurrentStreamNumber != status.LastStreamNumberQueued && ++passes < 1000);
    return passes + 1;
}

// Samples given to the audio sink since the last reset.
std::atomic<std::size_t> g_written{0};
void countWritten(speech::SinkEvent event, std::size_t samples)
{
    if (event == speech::SinkEvent::Written)
        g_written += samples;
}

struct SentenceRecord {
    int stream;
    qint64 position;
    int character;
    int length;
    bool onGuiThread;
};


class SentenceLog {
public:
    explicit SentenceLog(TSpVoice& voice)
    {
        QObject::connect(&voice, &TSpVoice::Sentence, [this](int stream, qint64 position, int character, int length) {
            records.push_back({stream, position, character, length,
                               QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
    }
    std::vector<SentenceRecord> forStream(int stream) const
    {
        std::vector<SentenceRecord> out;
        for (const auto& r : records)
            if (r.stream == stream)
                out.push_back(r);
        return out;
    }
    std::vector<SentenceRecord> records;
};

}  // namespace

TEST(Voice, StatusIsZeroBeforeAnythingIsQueued)
{
    TSpVoice voice;
    const TSpVoiceStatus status = voice.Status();
    EXPECT_EQ(status.CurrentStreamNumber, 0);
    EXPECT_EQ(status.LastStreamNumberQueued, 0);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    EXPECT_EQ(stopAll(voice), 1);
}

TEST(Voice, StreamsAreNumberedAndStatusFollowsPlayback)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    TSpVoice voice;
    EXPECT_EQ(voice.Speak(kThreeSentences, TSpVoice::SVSFlagsAsync), 1);
    EXPECT_EQ(voice.Speak("Zweiter Text.", TSpVoice::SVSFlagsAsync), 2);
    EXPECT_EQ(voice.Speak("Dritter Text.", TSpVoice::SVSFlagsAsync), 3);
    TSpVoiceStatus status = voice.Status();
    EXPECT_EQ(status.CurrentStreamNumber, 1);  // the first text lasts seconds
    EXPECT_EQ(status.LastStreamNumberQueued, 3);

    EXPECT_TRUE(voice.WaitUntilDone(-1));
    status = voice.Status();
    EXPECT_EQ(status.CurrentStreamNumber, 3);
    EXPECT_EQ(status.LastStreamNumberQueued, 3);

    EXPECT_EQ(voice.Speak("Vierter Text.", TSpVoice::SVSFlagsAsync), 4);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    status = voice.Status();
    EXPECT_EQ(status.CurrentStreamNumber, 4);
    EXPECT_EQ(status.LastStreamNumberQueued, 4);
}

TEST(Voice, TextsWithoutSpeechStillEndTheirStreams)
{
    TSpVoice voice;
    EXPECT_EQ(voice.Speak("", 1), 1);
    EXPECT_EQ(voice.Speak(" \r\n ", 1), 2);
    EXPECT_EQ(voice.Speak("<speak>Kein SSML &amp; keine Marken</speak>", 1), 3);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    const TSpVoiceStatus status = voice.Status();
    EXPECT_EQ(status.CurrentStreamNumber, 3);
    EXPECT_EQ(status.LastStreamNumberQueued, 3);
}

TEST(Voice, SkipGoesSentenceBySentenceAndPastTheEndIntoTheNextStream)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    TSpVoice voice;
    SentenceLog log(voice);
    g_written = 0;
    speech::setSinkProbe(countWritten);
    std::size_t writtenAtSecond = SIZE_MAX;
    QObject::connect(&voice, &TSpVoice::Sentence, [&](int stream, qint64, int character, int) {
        if (stream == 1 && character == 13)
            writtenAtSecond = g_written.load();
    });
    voice.Speak("Erster Satz. Zweiter Satz.", 1);
    voice.Speak("Dritter Satz.", 1);

    EXPECT_EQ(voice.Skip("Sentence", 1), 1);
    EXPECT_EQ(voice.Status().CurrentStreamNumber, 1);  // now in "Zweiter Satz."
    // Its sentence event arrives as it plays (it lasts about a second).
    for (int i = 0; i < 500 && log.forStream(1).empty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(voice.Skip("Sentence", 1), 1);
    EXPECT_EQ(voice.Status().CurrentStreamNumber, 2);  // past the end of the first text
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    QCoreApplication::processEvents();

    const auto first = log.forStream(1);
    ASSERT_FALSE(first.empty());
    // "Zweiter Satz." was reached having played only a little of "Erster Satz.", which
    // lasts as many samples as the second sentence's position.
    EXPECT_EQ(first.back().character, 13);
    ASSERT_GT(first.back().position, 0);
    EXPECT_LT(writtenAtSecond, static_cast<std::size_t>(first.back().position) / 2)
        << "the first sentence was played before the second began";
    speech::setSinkProbe(nullptr);
    EXPECT_GT(first.back().position, 0);
    const auto second = log.forStream(2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].character, 0);
    EXPECT_EQ(second[0].position, 0);
}

TEST(Voice, SkipPastTheLastSentenceEndsSpeech)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    TSpVoice voice;
    voice.Speak("Ein einziger Satz, der eine Weile dauert.", 1);
    EXPECT_EQ(voice.Skip("Sentence", 1), 1);
    const TSpVoiceStatus status = voice.Status();
    EXPECT_EQ(status.CurrentStreamNumber, 1);
    EXPECT_EQ(status.LastStreamNumberQueued, 1);
    EXPECT_TRUE(voice.WaitUntilDone(2000));
}

TEST(Voice, SkipRefusesOtherItemTypes)
{
    TSpVoice voice;
    EXPECT_THROW(voice.Skip("Word", 1), SpeechError);
}

struct StopCase {
    const char* name;
    bool paused;
    int longSentences;  // a text this long is still being synthesised at the stop
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class VoiceStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(VoiceStop, SkipLoopDropsEveryQueuedStream)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    TSpVoice voice;
    SentenceLog log(voice);
    voice.Speak(GetParam().longSentences ? longText(GetParam().longSentences) : kThreeSentences, 1);
    for (int i = 0; i < 4; ++i)
        voice.Speak(longText(3), 1);
    if (GetParam().paused)
        voice.Pause();

    EXPECT_LE(stopAll(voice), 5);
    const TSpVoiceStatus status = voice.Status();
    EXPECT_EQ(status.CurrentStreamNumber, 5);
    EXPECT_EQ(status.LastStreamNumberQueued, 5);
    EXPECT_TRUE(voice.WaitUntilDone(5000));  // nothing left, paused or not

    if (GetParam().paused)
        voice.Resume();
    EXPECT_EQ(voice.Speak("Das Vorlesen wurde gestoppt", 1), 6);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    QCoreApplication::processEvents();
    // Stream one may have begun before the stop; the streams behind it never.
    for (int stream = 2; stream <= 5; ++stream)
        EXPECT_TRUE(log.forStream(stream).empty()) << "stream " << stream << " was heard after the stop";
    EXPECT_EQ(log.forStream(6).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(, VoiceStop,
                         ::testing::Values(StopCase{"Playing", false, 0}, StopCase{"Paused", true, 0},
                                           StopCase{"WhileSynthesising", false, 400},
                                           StopCase{"PausedWhileSynthesising", true, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Voice, WaitUntilDoneRunsEventsAndNestedCommands)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    TSpVoice voice;
    voice.Speak("Eins. Zwei.", 1);
    int nestedNumber = 0;
    bool nestedWaitDone = false;
    QTimer::singleShot(20, [&] {
        // A command nested in the wait, as a shortcut would run it.
        nestedNumber = voice.Speak("Drei.", 1);
        voice.Pause();
        voice.Resume();
        nestedWaitDone = voice.WaitUntilDone(-1);
    });
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    EXPECT_EQ(nestedNumber, 2);
    EXPECT_TRUE(nestedWaitDone);
    const TSpVoiceStatus status = voice.Status();
    EXPECT_EQ(status.CurrentStreamNumber, 2);
    EXPECT_EQ(status.LastStreamNumberQueued, 2);
}

TEST(Voice, WaitUntilDoneGoesOnWhilePaused)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    TSpVoice voice;
    voice.Speak(kThreeSentences, 1);
    voice.Pause();
    EXPECT_FALSE(voice.WaitUntilDone(300));
    EXPECT_EQ(voice.Status().CurrentStreamNumber, 1);
    voice.Resume();
    EXPECT_TRUE(voice.WaitUntilDone(-1));
}

TEST(Voice, AStopNestedInAPausedWaitEndsTheWait)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    TSpVoice voice;
    voice.Speak(longText(5), 1);
    voice.Speak(kThreeSentences, 1);
    // Commands nested in the wait, as shortcuts would run them: pause, then stop.
    QTimer::singleShot(50, [&] { voice.Pause(); });
    QTimer::singleShot(250, [&] { stopAll(voice); });
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    const TSpVoiceStatus status = voice.Status();
    EXPECT_EQ(status.CurrentStreamNumber, 2);
    EXPECT_EQ(status.LastStreamNumberQueued, 2);
}

TEST(Voice, OneSentenceEventPerSentenceOnTheGuiThread)
{
    TSpVoice voice;
    SentenceLog log(voice);
    voice.Speak(kThreeSentences, 1);
    voice.Speak(QStringLiteral("Noch ein Satz mit ß."), 1);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    QCoreApplication::processEvents();

    const auto first = log.forStream(1);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].character, 0);
    EXPECT_EQ(first[1].character, kThreeSentences.indexOf("Das"));
    EXPECT_EQ(first[2].character, kThreeSentences.indexOf("Auf"));
    EXPECT_LT(first[0].position, first[1].position);
    EXPECT_LT(first[1].position, first[2].position);
    EXPECT_EQ(log.forStream(2).size(), 1u);
    for (const auto& r : log.records)
        EXPECT_TRUE(r.onGuiThread);
}

// The voice's sentences are the shared splitter's: the full stop of an ordinal, of an
// abbreviation or of an initial starts no sentence, where espeak-ng itself would start one.
TEST(Voice, SentenceEventsFallOnTheSplittersSentences)
{
    TSpVoice voice;
    SentenceLog log(voice);
    const QString text =
        QStringLiteral("Bitte wenden Sie sich am 3. Oktober an Dr. Weber, z. B. per Telefon. Er hilft gern.");
    voice.Speak(text, 1);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    QCoreApplication::processEvents();
    const auto events = log.forStream(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].character, 0);
    EXPECT_EQ(events[1].character, text.indexOf("Er hilft"));
}

// espeak-ng's words reach the GUI thread as they are heard: each word of the text once, in
// order, its characters in the stream's text (the ordinal's next word, written small for
// espeak-ng, and the letter outside the BMP included), after the event of its sentence.
TEST(Voice, WordEventsNameTheWordsAsTheyAreHeard)
{
    TSpVoice voice;
    QStringList heard;
    QObject::connect(&voice, &TSpVoice::Sentence, [&](int, qint64, int character, int) {
        heard.append(QStringLiteral("|%1").arg(character));
    });
    const QString text = QStringLiteral("Am 3. Oktober kamen 12 Gäste. Größe \U0001D400 zählt.");
    QObject::connect(&voice, &TSpVoice::Word, [&](int stream, int character, int length) {
        EXPECT_EQ(stream, 1);
        heard.append(text.mid(character, length));
    });
    voice.Speak(text, 1);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    QCoreApplication::processEvents();
    const QStringList want = {"|0", "Am", "3.", "Oktober", "kamen", "12", "Gäste", "|30", "Größe", "\U0001D400", "zählt"};
    EXPECT_EQ(heard, want) << heard.join(' ').toStdString();
}

// A transfer code's IBAN is heard character by character, so that it can be written down;
// the words after it are marked where they stand in the text, not in the longer text espeak-ng
// was given.
TEST(Voice, AnIbanIsHeardCharacterByCharacterAndTheWordsAfterItKeepTheirPlace)
{
    TSpVoice voice;
    const QString text = QStringLiteral("Überweisungscode: an Energie AG, IBAN DE89 3704 0044 0532 0130 00, "
                                        "Verwendungszweck Abschlag Mai.");
    QStringList heard;
    QObject::connect(&voice, &TSpVoice::Word, [&](int, int character, int length) {
        heard.append(text.mid(character, length));
    });
    voice.Speak(text, 1);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
    QCoreApplication::processEvents();
    const QStringList want = {"Überweisungscode", "an", "Energie", "AG", "IBAN", "D", "E", "8", "9", "3", "7", "0",
                              "4", "0", "0", "4", "4", "0", "5", "3", "2", "0", "1", "3", "0", "0", "0",
                              "Verwendungszweck", "Abschlag", "Mai"};
    EXPECT_EQ(heard, want) << heard.join(' ').toStdString();
}

// The longest stretch of silence (10 ms windows quieter than 300) between the first and the
// last sound of a recording, in ms.
int longestInnerSilenceMs(const testenv::Wav& wav)
{
    const std::size_t window = std::size_t(wav.rate) / 100;
    std::vector<bool> silent;
    for (std::size_t at = 0; at + window <= wav.samples.size(); at += window) {
        int peak = 0;
        for (std::size_t i = at; i < at + window; ++i)
            peak = std::max(peak, std::abs(int(wav.samples[i])));
        silent.push_back(peak < 300);
    }
    std::size_t first = 0, last = silent.size();
    while (first < last && silent[first])
        ++first;
    while (last > first && silent[last - 1])
        --last;
    int longest = 0, run = 0;
    for (std::size_t i = first; i < last; ++i) {
        run = silent[i] ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest * 10;
}

// espeak-ng pauses as at a sentence end at every full stop before a capital; the voice hands
// it the splitter's sentences one by one, so it pauses between sentences (about 300 ms) and
// not at an abbreviation's, an initial's or an ordinal's full stop.
TEST(Voice, PausesBetweenSentencesAndNotAtAnAbbreviation)
{
    const QString dir = testenv::makeDir("pauses");
    auto record = [&](const QString& name, const QString& text) {
        QProcess speaker;
        speaker.setProcessChannelMode(QProcess::ForwardedChannels);
        speaker.start(PAGEVOX_SPEAK_TO_WAV, {dir + "/" + name, text});
        EXPECT_TRUE(speaker.waitForFinished(60000));
        EXPECT_EQ(speaker.exitCode(), 0);
        return testenv::readWav(dir + "/" + name);
    };
    const auto abbreviated = record("abbreviated.wav", "Sie kam mit Dr. Weber und Prof. Schulz am 3. Oktober.");
    const auto sentences = record("sentences.wav", "Sie kam. Mit Weber. Und Schulz.");
    ASSERT_TRUE(abbreviated && sentences);
    EXPECT_LT(longestInnerSilenceMs(*abbreviated), 200);
    EXPECT_GE(longestInnerSilenceMs(*sentences), 250);
}

// The samples between the first and the last sound of a recording.
std::vector<std::int16_t> trimmed(const std::vector<std::int16_t>& samples)
{
    std::size_t first = 0, last = samples.size();
    while (first < last && std::abs(int(samples[first])) < 50)
        ++first;
    while (last > first && std::abs(int(samples[last - 1])) < 50)
        --last;
    return {samples.begin() + std::ptrdiff_t(first), samples.begin() + std::ptrdiff_t(last)};
}

// A paragraph judged English is read by espeak-ng's English voice at the same rate: its
// recording is espeak-ng's English rendering, not its German one; a German paragraph keeps
// the German voice. The references come from the espeak-ng program (the same library).
TEST(Voice, AnEnglishParagraphIsReadInTheEnglishVoice)
{
    const QString dir = testenv::makeDir("english");
    auto record = [&](const QString& name, const QString& text) {
        QProcess speaker;
        speaker.setProcessChannelMode(QProcess::ForwardedChannels);
        speaker.start(PAGEVOX_SPEAK_TO_WAV, {dir + "/" + name, text});
        EXPECT_TRUE(speaker.waitForFinished(60000));
        EXPECT_EQ(speaker.exitCode(), 0);
        return testenv::readWav(dir + "/" + name);
    };
    auto reference = [&](const QString& name, const QString& voice, const QString& text) {
        QProcess espeak;
        espeak.start("espeak-ng", {"-v", voice, "-w", dir + "/" + name, text});
        EXPECT_TRUE(espeak.waitForFinished(60000));
        EXPECT_EQ(espeak.exitCode(), 0);
        return testenv::readWav(dir + "/" + name);
    };
    const QString english = QStringLiteral("Please press the green button to start the machine and wait for the light.");
    const QString german = QStringLiteral("Bitte drücken Sie den grünen Knopf und warten Sie auf das Licht.");
    const auto heard = record("english.wav", english);
    const auto englishVoice = reference("english-en.wav", "en", english);
    const auto germanVoice = reference("english-de.wav", "de", english);
    const auto heardGerman = record("german.wav", german);
    const auto germanReference = reference("german-de.wav", "de", german);
    ASSERT_TRUE(heard && englishVoice && germanVoice && heardGerman && germanReference);
    EXPECT_TRUE(trimmed(heard->samples) != trimmed(germanVoice->samples)) << "read by the German voice";
    EXPECT_TRUE(trimmed(heard->samples) == trimmed(englishVoice->samples))
        << trimmed(heard->samples).size() << " samples heard, English voice " << trimmed(englishVoice->samples).size();
    EXPECT_TRUE(trimmed(heardGerman->samples) == trimmed(germanReference->samples)) << "German not in the German voice";
}

// espeak-ng gives the same samples for the same text in every fresh process, but inside one
// process each text comes out a few samples different from the last time: the synthesiser
// carries state from one text to the next. So recordings compared sample for sample are
// each the first speech of a process of their own.
TEST(Voice, WavSinkRecordsSpeechAndAPauseLosesNothing)
{
    const QString dir = testenv::makeDir("wav");
    auto record = [&](const QString& name, int pauses) {
        QProcess speaker;
        speaker.setProcessChannelMode(QProcess::ForwardedChannels);
        speaker.start(PAGEVOX_SPEAK_TO_WAV, {dir + "/" + name, kThreeSentences, QString::number(pauses)});
        EXPECT_TRUE(speaker.waitForFinished(60000));
        EXPECT_EQ(speaker.exitCode(), 0);
        return testenv::readWav(dir + "/" + name);
    };
    const auto plain = record("plain.wav", 0);
    const auto again = record("again.wav", 0);
    const auto paused = record("paused.wav", 3);
    ASSERT_TRUE(plain && again && paused);
    EXPECT_EQ(paused->rate, 22050);
    EXPECT_EQ(paused->channels, 1);
    EXPECT_EQ(paused->bits, 16);
    EXPECT_EQ(paused->declaredDataBytes, paused->samples.size() * 2);
    // About three seconds of speech, loud enough to be speech.
    EXPECT_GT(plain->samples.size(), 22050u * 2);
    EXPECT_GT(testenv::rms(plain->samples), 300.0);
    EXPECT_TRUE(again->samples == plain->samples) << "espeak-ng's output changed from one process to the next";
    // A pause that lost or repeated a single sample shows.
    EXPECT_TRUE(paused->samples == plain->samples)
        << "paused: " << paused->samples.size() << " samples, plain: " << plain->samples.size();
}

TEST(Voice, UnreachableAudioServerThrowsAndTheNextCallConnectsAgain)
{
    TSpVoice voice;
    {
        ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
        ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pagevox-test");
        try {
            voice.Speak("Hallo.", 1);
            ADD_FAILURE() << "Speak did not throw";
        } catch (const SpeechError& e) {
            EXPECT_STREQ(e.what(), "Die Tonausgabe ist nicht erreichbar (kein Audio-Server gefunden). "
                                   "Die Sprachausgabe versucht es weiter.");
        }
        EXPECT_THROW(voice.Status(), SpeechError);
        EXPECT_THROW(voice.Pause(), SpeechError);
    }
    EXPECT_EQ(voice.Speak("Hallo.", 1), 1);
    EXPECT_TRUE(voice.WaitUntilDone(-1));
}

TEST(Voice, UnknownSinkThrows)
{
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "bogus");
    TSpVoice voice;
    EXPECT_THROW(voice.Speak("Hallo.", 1), SpeechError);
}

struct ShutdownCase {
    const char* name;
    bool deleteVoice;  // the nested command destroys the voice instead
};

void PrintTo(const ShutdownCase& c, std::ostream* os) { *os << c.name; }

class VoiceShutdown : public ::testing::TestWithParam<ShutdownCase> {};

TEST_P(VoiceShutdown, EndsAWaitInProgress)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    auto* voice = new TSpVoice;
    voice->Speak(longText(20), 1);
    QTimer::singleShot(100, [&] {
        if (GetParam().deleteVoice) {
            delete voice;
            voice = nullptr;
        } else {
            voice->Shutdown();
        }
    });
    EXPECT_FALSE(voice->WaitUntilDone(-1));  // long before the text would have ended
    if (!voice)
        return;
    EXPECT_EQ(voice->Speak("Nach dem Ende.", 1), 0);
    EXPECT_FALSE(voice->WaitUntilDone(-1));
    const TSpVoiceStatus status = voice->Status();
    EXPECT_EQ(status.CurrentStreamNumber, status.LastStreamNumberQueued);
    EXPECT_EQ(voice->Skip("Sentence", INT_MAX), 0);
    delete voice;
}

INSTANTIATE_TEST_SUITE_P(, VoiceShutdown,
                         ::testing::Values(ShutdownCase{"Shutdown", false}, ShutdownCase{"Destroyed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DestroyCase {
    const char* name;
    bool paused;
    int sentences;
};

void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }

class VoiceDestroy : public ::testing::TestWithParam<DestroyCase> {};

// The threads of this process now.
int threadCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A hang here shows as the test's time-out; a thread left running, as one more thread after it.
TEST_P(VoiceDestroy, StopsAndJoinsItsThreads)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    {
        TSpVoice warm;  // threads a library starts once and keeps are there before the count
        warm.Speak(QStringLiteral("Eins."), 1);
        warm.WaitUntilDone(-1);
    }
    const int before = threadCount();
    {
        TSpVoice voice;
        voice.Speak(longText(GetParam().sentences), 1);
        voice.Speak(kThreeSentences, 1);
        if (GetParam().paused)
            voice.Pause();
        EXPECT_GT(threadCount(), before) << "the voice speaks without threads of its own";
    }
    EXPECT_EQ(threadCount(), before);
}

INSTANTIATE_TEST_SUITE_P(, VoiceDestroy,
                         ::testing::Values(DestroyCase{"Speaking", false, 3}, DestroyCase{"Paused", true, 3},
                                           DestroyCase{"Synthesising", false, 400}),
                         [](const auto& info) { return std::string(info.param.name); });
