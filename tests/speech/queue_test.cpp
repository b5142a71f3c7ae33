// The stream queue and player with a scripted synthesiser whose audio is known
// sample for sample, recorded through the WAV sink.
#include "PacedSink.h"
#include "SpeechQueue.h"
#include "WavSink.h"

#include "test_audio.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <climits>
#include <functional>
#include <mutex>
#include <stdexcept>

using namespace speech;

namespace {

constexpr int kRate = 22050;
constexpr std::size_t kSentence = kRate / 2;  // every scripted sentence lasts 0.5 s

// Sample i of stream n: distinct across streams and positions.
std::int16_t scripted(int stream, std::size_t i) { return std::int16_t(stream * 7000 + int(i % 6991)); }

// A synthesiser whose texts are "<n>:<sentences>": n identifies the stream's
// samples, and each sentence is kSentence samples long at the normal rate and
// proportionally shorter at a faster one. Sentence s starts at code point
// s * 10 and has two words of four code points, at its start and at its middle
// (code point s * 10 + 5). Any other text is one word of kWord samples of one value.
constexpr std::size_t kWord = kRate / 10;
constexpr std::int16_t kWordSample = -31000;

std::size_t sentenceLength(int wordsPerMinute) { return kSentence * 175 / std::size_t(wordsPerMinute); }

void scriptedSynthesis(SynthesisRequest request, std::shared_ptr<SynthesisTarget> target)
{
    const std::string& text = request.text;
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        const std::vector<std::int16_t> word(kWord, kWordSample);
        const SentenceMark mark{0, 0};
        const WordMark spoken{0, 0, 4};
        target->deliver(word, {&mark, 1}, {&spoken, 1});
        target->finish({});
        return;
    }
    const int stream = std::stoi(text.substr(0, colon));
    const int sentences = std::stoi(text.substr(colon + 1));
    const int first = request.from / 10;
    const std::size_t length = sentenceLength(request.wordsPerMinute);
    std::vector<std::int16_t> audio;
    std::vector<SentenceMark> marks;
    std::vector<WordMark> words;
    for (int s = first; s < sentences; ++s) {
        marks.push_back({audio.size(), s * 10});
        words.push_back({audio.size(), s * 10, 4});
        words.push_back({audio.size() + length / 2, s * 10 + 5, 4});
        for (std::size_t i = 0; i < length; ++i)
            audio.push_back(std::int16_t(stream * 7000 + int((std::size_t(s) * length + i) % 6991)));
    }
    target->deliver(audio, marks, words);
    target->finish({});
}

std::vector<std::int16_t> expected(int stream, std::size_t from, std::size_t to)
{
    std::vector<std::int16_t> out;
    for (std::size_t i = from; i < to; ++i)
        out.push_back(scripted(stream, i));
    return out;
}

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wavPath = testenv::makeDir("queue") + "/out.wav";
        queue = std::make_shared<SpeechQueue>(
            [this](const SentenceEvent& e) {
                std::lock_guard lock(eventsMutex);
                events.push_back(e);
            },
            scriptedSynthesis);
    }

    void connect(double pace) { queue->connect(std::make_unique<WavSink>(kRate, pace, wavPath.toStdString()), kRate); }

    void waitIdle()
    {
        while (!queue->idle())
            queue->waitForChange(std::chrono::milliseconds(10));
    }

    std::vector<std::int16_t> recording()
    {
        queue->disconnect();  // closes the file
        auto wav = testenv::readWav(wavPath);
        return wav ? wav->samples : std::vector<std::int16_t>{};
    }

    QString wavPath;
    std::shared_ptr<SpeechQueue> queue;
    std::mutex eventsMutex;
    std::vector<SentenceEvent> events;
};

}  // namespace

TEST_F(QueueTest, PauseAndResumeNeitherLoseNorRepeatASample)
{
    connect(2.0);
    queue->speak("1:3");
    queue->speak("2:1");
    for (int i = 0; i < 8; ++i) {
        QThread::msleep(37 + 11 * i);
        queue->pause();
        QThread::msleep(23);
        queue->resume();
    }
    waitIdle();
    auto heard = expected(1, 0, 3 * kSentence);
    const auto second = expected(2, 0, kSentence);
    heard.insert(heard.end(), second.begin(), second.end());
    EXPECT_TRUE(recording() == heard);
}

TEST_F(QueueTest, SkipContinuesExactlyAtTheNextSentence)
{
    connect(1.0);
    queue->speak("1:3");
    queue->speak("2:1");
    QThread::msleep(100);  // somewhere inside the first sentence
    EXPECT_EQ(queue->skip(1), 1);
    waitIdle();
    const auto heard = recording();

    // The start of sentence one, then sentence two onwards, then stream two.
    std::size_t cut = 0;
    while (cut < heard.size() && cut < kSentence && heard[cut] == scripted(1, cut))
        ++cut;
    ASSERT_GT(cut, 0u);
    ASSERT_LT(cut, kSentence);
    auto want = expected(1, 0, cut);
    for (const auto& part : {expected(1, kSentence, 3 * kSentence), expected(2, 0, kSentence)})
        want.insert(want.end(), part.begin(), part.end());
    EXPECT_TRUE(heard == want);

    std::lock_guard lock(eventsMutex);
    ASSERT_EQ(events.size(), 4u);  // sentences 1, 2, 3 of stream 1 and stream 2's
    EXPECT_EQ(events[1].stream, 1);
    EXPECT_EQ(events[1].streamPosition, qint64(kSentence) * 2);
    EXPECT_EQ(events[3].stream, 2);
}

// Words are told as their first sample is played, each after the event of the sentence it
// begins: not those of a sentence skipped, again those of a sentence gone back to, none of an
// interjection.
TEST_F(QueueTest, WordsAreToldAsTheirAudioIsPlayed)
{
    std::vector<std::string> heard;  // "S<character>" and "W<character>+<length>", in order
    queue = std::make_shared<SpeechQueue>(
        [&](const SentenceEvent& e) {
            std::lock_guard lock(eventsMutex);
            heard.push_back("S" + std::to_string(e.characterPosition));
        },
        scriptedSynthesis,
        [&](const WordEvent& e) {
            std::lock_guard lock(eventsMutex);
            heard.push_back("W" + std::to_string(e.characterPosition) + "+" + std::to_string(e.length));
        });
    connect(0);
    queue->pause();
    const QString padding(30, u' ');  // room for the words' characters
    queue->speak("1:3" + padding);
    queue->skip(1);
    queue->interject("Einschub");
    queue->resume();
    waitIdle();
    queue->skip(-1);  // after the end: the last sentence again
    waitIdle();
    std::lock_guard lock(eventsMutex);
    EXPECT_EQ(heard, (std::vector<std::string>{"S10", "W10+4", "W15+4", "S20", "W20+4", "W25+4", "S20", "W20+4",
                                               "W25+4"}));
}

TEST_F(QueueTest, SkipCarriesOnIntoTheStreamsBehind)
{
    connect(1.0);
    EXPECT_EQ(queue->skip(1), 0);  // nothing queued
    queue->pause();                // nothing is heard while the queue is rearranged
    queue->speak("1:3");
    queue->speak("2:2");
    queue->speak("3:1");
    EXPECT_EQ(queue->status().current, 1);
    EXPECT_EQ(queue->status().last, 3);
    EXPECT_EQ(queue->skip(4), 4);  // the three sentences of stream one, then one of stream two
    EXPECT_EQ(queue->status().current, 2);
    EXPECT_EQ(queue->skip(1), 1);  // the last sentence of stream two: on to stream three
    EXPECT_EQ(queue->status().current, 3);
    EXPECT_FALSE(queue->idle());
    queue->skip(INT_MAX);
    EXPECT_EQ(queue->status().current, 3);
    EXPECT_EQ(queue->status().last, 3);
    EXPECT_TRUE(queue->idle());

    queue->resume();
    queue->speak("4:1");
    waitIdle();
    EXPECT_TRUE(recording() == expected(4, 0, kSentence));  // nothing of the dropped streams
}

namespace {

// An audio server that can be cut off and brought back. Sinks opened on it
// record what they hear; a cut breaks every open sink for good (as a server
// that goes away breaks its clients' connections) and drops what they are
// handed from then on; while it is away no sink can be opened.
class Line : public std::enable_shared_from_this<Line> {
public:
    class Sink;

    std::unique_ptr<AudioSink> open();
    void cut();
    void restore()
    {
        std::lock_guard lock(mutex_);
        up_ = true;
    }
    std::vector<std::int16_t> heard()
    {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    std::mutex mutex_;
    bool up_ = true;
    std::vector<std::int16_t> heard_;
    std::vector<Sink*> sinks_;
};

class Line::Sink final : public PacedSink {
public:
    explicit Sink(std::shared_ptr<Line> line) : PacedSink(kRate, 1.0), line_(std::move(line)) {}
    ~Sink() override
    {
        std::lock_guard lock(line_->mutex_);
        std::erase(line_->sinks_, this);
    }
    std::size_t write(std::span<const std::int16_t> samples, std::uint64_t epoch) override
    {
        return broken_ ? 0 : PacedSink::write(samples, epoch);
    }
    std::string failure() const override { return broken_ ? "cut off" : ""; }
    void setBreakHandler(std::function<void()> handler) override
    {
        std::lock_guard lock(line_->mutex_);
        onBreak_ = std::move(handler);
    }

    std::atomic<bool> broken_{false};
    std::function<void()> onBreak_;  // guarded by the line's mutex

protected:
    void record(std::span<const std::int16_t> samples) override
    {
        std::lock_guard lock(line_->mutex_);
        if (!broken_)
            line_->heard_.insert(line_->heard_.end(), samples.begin(), samples.end());
    }

private:
    std::shared_ptr<Line> line_;
};

std::unique_ptr<AudioSink> Line::open()
{
    std::lock_guard lock(mutex_);
    if (!up_)
        throw std::runtime_error("no server");
    auto sink = std::make_unique<Sink>(shared_from_this());
    sinks_.push_back(sink.get());
    return sink;
}

void Line::cut()
{
    std::lock_guard lock(mutex_);
    up_ = false;
    for (Sink* sink : sinks_) {
        sink->broken_ = true;
        if (sink->onBreak_)
            sink->onBreak_();
    }
}

struct CutCase {
    const char* name;
    bool paused;  // the cut comes while playback is paused
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class QueueCut : public QueueTest, public ::testing::WithParamInterface<CutCase> {};

}  // namespace

// The server goes away in the middle of the second sentence and is back 300 ms
// later: what was heard before stays, and playback starts that sentence again
// and goes on to the end, sample for sample.
TEST_P(QueueCut, PlaybackGoesOnFromTheStartOfTheCutSentence)
{
    auto line = std::make_shared<Line>();
    queue->connect([line] { return line->open(); }, kRate);
    queue->speak("1:3");
    while (line->heard().size() < kSentence * 3 / 2)
        QThread::msleep(5);
    if (GetParam().paused)
        queue->pause();
    line->cut();
    const std::size_t before = line->heard().size();
    ASSERT_LT(before, kSentence * 2) << "the cut came too late to fall into the second sentence";
    QThread::msleep(300);
    EXPECT_TRUE(queue->reconnecting());
    EXPECT_FALSE(queue->idle());
    line->restore();
    if (GetParam().paused) {
        QThread::msleep(300);
        EXPECT_FALSE(queue->reconnecting());
        EXPECT_EQ(line->heard().size(), before) << "heard while paused";
        queue->resume();
    }
    waitIdle();
    EXPECT_TRUE(queue->failure().empty());

    auto want = expected(1, 0, before);
    const auto rest = expected(1, kSentence, 3 * kSentence);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_TRUE(line->heard() == want) << "heard " << line->heard().size() << " samples, expected " << want.size();
    std::lock_guard lock(eventsMutex);
    std::vector<qint64> positions;
    for (const auto& e : events)
        positions.push_back(e.streamPosition / 2);
    EXPECT_EQ(positions, (std::vector<qint64>{0, qint64(kSentence), qint64(kSentence), qint64(2 * kSentence)}));
}

INSTANTIATE_TEST_SUITE_P(, QueueCut, ::testing::Values(CutCase{"Playing", false}, CutCase{"Paused", true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Sentences of the scripted streams, as heard at a rate in words per minute.
struct Heard {
    int stream;
    int sentence;
};

std::vector<std::int16_t> sentences(std::initializer_list<Heard> parts, int wordsPerMinute = 175)
{
    const std::size_t length = sentenceLength(wordsPerMinute);
    std::vector<std::int16_t> out;
    for (const Heard& h : parts)
        for (std::size_t i = 0; i < length; ++i)
            out.push_back(std::int16_t(h.stream * 7000 + int((std::size_t(h.sentence) * length + i) % 6991)));
    return out;
}

struct BackCase {
    const char* name;
    std::vector<int> skips;  // applied in order while paused, before anything is heard
    int current;             // stream current afterwards
    std::vector<Heard> heard;
};

void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

class QueueBack : public QueueTest, public ::testing::WithParamInterface<BackCase> {};

}  // namespace

// Streams "1:3" and "2:2" queued; the skips move playback before it begins.
TEST_P(QueueBack, GoesBackSentenceBySentenceIntoTheStreamsBefore)
{
    connect(0);
    queue->pause();
    queue->speak("1:3");
    queue->speak("2:2");
    for (int count : GetParam().skips)
        queue->skip(count);
    EXPECT_EQ(queue->status().current, GetParam().current);
    EXPECT_EQ(queue->status().last, 2);
    queue->resume();
    waitIdle();
    std::vector<std::int16_t> want;
    for (const Heard& h : GetParam().heard) {
        const auto part = sentences({h});
        want.insert(want.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(recording() == want);
}

INSTANTIATE_TEST_SUITE_P(
    , QueueBack,
    ::testing::Values(
        BackCase{"RestartInTheMiddle", {1, 0}, 1, {{1, 1}, {1, 2}, {2, 0}, {2, 1}}},
        BackCase{"OneBackInTheStream", {2, -1}, 1, {{1, 1}, {1, 2}, {2, 0}, {2, 1}}},
        BackCase{"BackAcrossTheStartOfAStream", {3, -1}, 1, {{1, 2}, {2, 0}, {2, 1}}},
        BackCase{"TwoBackAcrossTheStartOfAStream", {4, -3}, 1, {{1, 1}, {1, 2}, {2, 0}, {2, 1}}},
        BackCase{"NothingBeforeTheFirstSentence", {-1, -1}, 1, {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}},
        BackCase{"NothingBackAfterADrop", {3, INT_MAX, -1}, 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueTest, BackAfterTheEndTakesUpTheLastSentence)
{
    connect(0);
    queue->speak("1:2");
    waitIdle();
    EXPECT_EQ(queue->skip(-1), 1);
    EXPECT_EQ(queue->status().current, 1);
    waitIdle();
    EXPECT_TRUE(recording() == sentences({{1, 0}, {1, 1}, {1, 1}}));
}

// A rate change while a sentence plays: the confirmation at once, then that sentence
// from its start and everything behind it at the new rate; stream numbers stay.
// An interjection waits for the end of the sentence being heard, is heard whole before the
// rest of the stream, and a stop drops the stream but not the interjection.
TEST_F(QueueTest, AnInterjectionComesAtTheNextSentenceBoundaryAndOutlivesAStop)
{
    for (const bool stop : {false, true}) {
        SetUp();
        connect(1.0);
        queue->speak("1:3");
        QThread::msleep(100);  // inside the first sentence
        queue->interject("3:1");
        if (stop) {
            EXPECT_EQ(queue->skip(INT_MAX), 1);
        }
        waitIdle();
        const auto heard = recording();

        std::size_t cut = 0;
        while (cut < heard.size() && cut < kSentence && heard[cut] == scripted(1, cut))
            ++cut;
        auto want = expected(1, 0, stop ? cut : kSentence);
        const auto interjection = expected(3, 0, kSentence);
        want.insert(want.end(), interjection.begin(), interjection.end());
        if (!stop) {
            const auto rest = expected(1, kSentence, 3 * kSentence);
            want.insert(want.end(), rest.begin(), rest.end());
        } else {
            EXPECT_LT(cut, kSentence) << "the stop came after the first sentence";
        }
        EXPECT_TRUE(heard == want) << (stop ? "stop: " : "") << heard.size() << " samples heard, " << want.size()
                                   << " wanted, first sentence heard to " << cut;
    }
}

TEST_F(QueueTest, RateChangeRestartsTheSentenceAfterTheConfirmation)
{
    connect(1.0);
    queue->speak("1:2");
    queue->speak("2:1");
    QThread::msleep(150);  // inside the first sentence
    queue->setRate(200, "schneller");
    EXPECT_EQ(queue->status().current, 1);
    EXPECT_EQ(queue->status().last, 2);
    waitIdle();
    const auto heard = recording();

    std::size_t cut = 0;
    while (cut < heard.size() && cut < kSentence && heard[cut] == scripted(1, cut))
        ++cut;
    ASSERT_GT(cut, 0u);
    ASSERT_LT(cut, kSentence);
    auto want = expected(1, 0, cut);
    want.insert(want.end(), kWord, kWordSample);
    const auto fast = sentences({{1, 0}, {1, 1}, {2, 0}}, 350);
    want.insert(want.end(), fast.begin(), fast.end());
    EXPECT_TRUE(heard == want);
}

// While paused the confirmation is still heard, and the pause holds after it.
TEST_F(QueueTest, RateChangeWhilePausedConfirmsAndStaysPaused)
{
    connect(0);
    queue->pause();
    queue->speak("1:2");
    queue->skip(1);
    queue->setRate(80, "langsamer");
    QThread::msleep(300);  // unpaced: the sentence would long be over if the pause did not hold
    EXPECT_FALSE(queue->idle());
    queue->resume();
    waitIdle();
    auto want = std::vector<std::int16_t>(kWord, kWordSample);
    const auto slow = sentences({{1, 1}}, 140);
    want.insert(want.end(), slow.begin(), slow.end());
    EXPECT_TRUE(recording() == want);
}
