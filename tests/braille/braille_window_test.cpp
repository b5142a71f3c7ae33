// The braille line through the real window and brltty's virtual display: the sentence read
// aloud in Kurzschrift with the word heard marked, panning through the text while the voice
// goes on, a routing key moving reading to its word (and spelling it when pressed again), the
// braille table changed with Ctrl+Shift+B, and the line coming back when brltty restarts.
#include "app_fixture.h"
#include "virtual_display.h"

#include "Reader.h"
#include "braille_layout.h"
#include "braille_line.h"
#include "reading_session.h"
#include "spelling.h"

#include <liblouis/liblouis.h>

#include <QStringList>

#include <algorithm>

namespace {

constexpr int kWait = 30000;
const QString kConnected = QStringLiteral("Die Braillezeile ist verbunden.");

// Short sentences (whole on 80 cells), with words Kurzschrift contracts.
const QList<std::u16string> kLetter = {
    u"Sehr geehrte Frau Berger, wir danken Ihnen für Ihren Brief. Die Schule und das Haus sind schön.",
    u"Der Abschlag wird im Januar fällig. Bitte überweisen Sie den Betrag bis zum Monatsende.",
    u"Mit freundlichen Grüßen aus der Stadtverwaltung. Ihr Team der Kasse.",
};

class BrailleWindow : public AppTest {
protected:
    void SetUp() override
    {
        if (!VirtualDisplay::available())
            GTEST_SKIP() << "brltty with its virtual driver is not installed";
    }
    void TearDown() override
    {
        AppTest::TearDown();
        display.reset();
        lou_free();
    }

    // brltty with a display of `cells` cells, and the window reaching it there.
    void startDisplay(int cells)
    {
        display = std::make_unique<VirtualDisplay>(cells, testenv::makeDir("brltty"));
        ASSERT_TRUE(display->start());
        host = std::make_unique<ScopedEnv>("BRLAPI_HOST", display->brlapiHost());
    }

    // The window, connected to the display, reading the letter aloud in real time.
    void startReading()
    {
        start(Engine::Fake);
        ASSERT_TRUE(waitFor([this] { return log().contains(kConnected); }, kWait)) << log().join('\n').toStdString();
        EXPECT_EQ(log().count(kConnected), 1);
        window->brailleLine()->setMessageTime(200);
        QObject::connect(&window->session(), &ReadingSession::sentenceHeard, window.get(),
                         [this](ReadingPosition at) { heard.append(at); });
        scanBlocks(kLetter);
        type("0\r");  // the whole text
    }

    QString sentenceText(ReadingPosition at) const
    {
        const DocumentBlock& b = window->session().document().block(at.block);
        return b.text.mid(b.sentences.at(at.sentence).start, b.sentences.at(at.sentence).length);
    }

    QList<ReadingPosition> allSentences() const
    {
        QList<ReadingPosition> all;
        const Document& d = window->session().document();
        for (int b = 0; b < d.blockCount(); ++b)
            for (int s = 0; s < d.sentenceCount(b); ++s)
                all.append({b, s});
        return all;
    }

    // What the display shows once it shows the cells (dots 1 to 6 compared when `unmarked`).
    bool showsSoon(const QByteArray& cells, bool unmarked = true)
    {
        const QByteArray want = ToWidth(cells, display->cells());
        return waitFor([&] {
            const QByteArray now = display->shown();
            return (unmarked ? WithoutMark(now) : now) == want;
        }, kWait);
    }

    // The next change of the display.
    QByteArray nextShown(const QByteArray& before)
    {
        waitFor([&] { return display->shown() != before; }, kWait);
        return display->shown();
    }

    ScopedEnv pace{"PAGEVOX_AUDIO_PACE", "1"};
    ScopedEnv auth{"BRLAPI_AUTH", "none"};
    std::unique_ptr<ScopedEnv> host;
    std::unique_ptr<VirtualDisplay> display;
    QList<ReadingPosition> heard;
};

// The cells of a sentence as the display shows them, blanks to the width.
QByteArray kurzschrift(const QString& text) { return LouisDots(text, "de-g2.ctb"); }

// Blank runs as one blank, none at the ends.
QByteArray collapsed(const QByteArray& cells)
{
    QByteArray out;
    for (const char c : cells)
        if (c != 0 || (!out.isEmpty() && out.back() != 0))
            out.append(c);
    while (!out.isEmpty() && out.back() == 0)
        out.chop(1);
    return out;
}

}  // namespace

TEST_F(BrailleWindow, EachSentenceReadAloudIsShownInKurzschriftWithTheWordMarked)
{
    startDisplay(80);
    startReading();
    const QList<ReadingPosition> sentences = allSentences();
    ASSERT_TRUE(waitFor([&] { return heard.contains(sentences.last()); }, 60000))
        << heard.size() << " heard\n" << log().join('\n').toStdString();
    waitSpeechDone();
    display->shown();
    for (const ReadingPosition& at : sentences) {
        const QByteArray want = ToWidth(kurzschrift(sentenceText(at)), 80);
        QList<QByteArray> marks;  // the marked cells of each showing of this sentence
        for (const QByteArray& line : display->history())
            if (WithoutMark(line) == want) {
                QByteArray mark;
                for (const char c : line)
                    mark.append(char(c & 0xC0));
                marks.append(mark);
            }
        ASSERT_FALSE(marks.isEmpty()) << sentenceText(at).toStdString();
        // The mark moves with the voice: more than one word of the sentence was marked.
        marks.removeAll(QByteArray(80, char(0)));
        std::sort(marks.begin(), marks.end());
        marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
        EXPECT_GT(marks.size(), 1) << sentenceText(at).toStdString();
    }
}

// Panning on 20 cells from the first sentence: every cell of the text once, no word cut, on
// into the next sentences; the voice goes on and the line stays where it was panned to.
TEST_F(BrailleWindow, PanningShowsEveryCellOnceWhileTheVoiceGoesOn)
{
    startDisplay(20);
    startReading();
    const QList<ReadingPosition> sentences = allSentences();
    ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }, kWait));
    ASSERT_EQ(heard.first(), sentences.first());
    // Back to the first window of the first sentence, then forward through four sentences.
    QByteArray expected;
    for (int i = 0; i < 4; ++i)
        expected += kurzschrift(sentenceText(sentences.at(i))) + QByteArray(1, char(0));
    expected = collapsed(expected);
    const QByteArray first = kurzschrift(sentenceText(sentences.first()));
    QByteArray now = display->shown();
    // The first window is the one that begins the sentence.
    for (int i = 0; i < 8 && !first.startsWith(collapsed(WithoutMark(now))); ++i) {
        display->press("FWINLT");
        now = nextShown(now);
    }
    const int heardBefore = static_cast<int>(heard.size());
    QByteArray panned = WithoutMark(now);
    while (collapsed(panned).size() < expected.size()) {
        display->press("FWINRT");
        now = nextShown(now);
        ASSERT_EQ(WithoutMark(now), now) << "a word marked on a panned line";
        panned += QByteArray(1, char(0)) + now;
    }
    EXPECT_EQ(collapsed(panned).toHex(' ').toStdString(), expected.toHex(' ').toStdString());
    // The voice went on, and the line stayed where it was panned to.
    ASSERT_TRUE(waitFor([&] { return heard.size() > heardBefore + 1; }, kWait))
        << heardBefore << " then " << heard.size() << " of " << allSentences().size();
    EXPECT_EQ(display->shown(), now);
}

// A routing key on a word in the middle of a line after panning to another paragraph: reading
// goes there, Ctrl+I and the sentence heard agree; pressed twice, the word is spelled.
TEST_F(BrailleWindow, RoutingKeyReadsFromItsWordAndSpellsItWhenPressedTwice)
{
    startDisplay(40);
    startReading();
    ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }, kWait));
    // Pan on into the second paragraph ("Der Abschlag wird im Januar fällig.").
    QByteArray now = display->shown();
    const QByteArray target = ToWidth(kurzschrift(QStringLiteral("Der Abschlag wird im Januar fällig.")), 40);
    for (int i = 0; i < 12 && WithoutMark(now) != target; ++i) {
        display->press("FWINRT");
        now = nextShown(now);
    }
    ASSERT_EQ(WithoutMark(now), target);
    // A cell inside "Januar", found through liblouis's positions.
    const QString sentence = QStringLiteral("Der Abschlag wird im Januar fällig.");
    const int word = int(sentence.indexOf(QStringLiteral("Januar")));
    std::vector<widechar> in;
    for (const uint c : sentence.toUcs4())
        in.push_back(c);
    std::vector<widechar> out(200);
    std::vector<int> outputPos(in.size());
    int inLength = int(in.size()), outLength = int(out.size());
    ASSERT_TRUE(lou_translate("de-g2.ctb", in.data(), &inLength, out.data(), &outLength, nullptr, nullptr,
                              outputPos.data(), nullptr, nullptr, dotsIO));
    const int cell = outputPos[std::size_t(word) + 2];

    heard.clear();
    TextPlace firstWord{-1, -1};
    QObject::connect(&window->session(), &ReadingSession::wordHeard, window.get(), [&](TextPlace w, int) {
        if (firstWord.block < 0)
            firstWord = w;
    });
    display->press("Route " + QByteArray::number(cell + 1));
    ASSERT_TRUE(waitFor([&] { return !heard.isEmpty() && firstWord.block >= 0; }, kWait));
    EXPECT_EQ(heard.first(), (ReadingPosition{1, 0}));
    EXPECT_EQ(firstWord.block, 1);
    EXPECT_EQ(firstWord.offset, word);
    clearLog();
    press(Qt::Key_I);
    ASSERT_TRUE(waitFor([&] { return !log().isEmpty(); }, kWait));
    EXPECT_EQ(log().first(), window->session().reader().whereAmI());
    EXPECT_TRUE(log().first().contains(QStringLiteral("Absatz 2 von 3"))) << log().first().toStdString();

    // Twice on the same word: spelled.
    display->shown();
    clearLog();
    const QByteArray route = "Route " + QByteArray::number(cell + 1);
    now = display->shown();
    display->press(route);
    display->press(route);
    const QString spelled = SpellWord(QStringLiteral("Januar"), Spelling::Letters);
    EXPECT_TRUE(waitFor([&] { return log().contains(spelled); }, kWait)) << log().join('\n').toStdString();
}

// Ctrl+Shift+B goes through Vollschrift and Computerbraille back to Kurzschrift: each said,
// kept, and the line's cells in that table.
TEST_F(BrailleWindow, CtrlShiftBChangesTheTableAndTheCells)
{
    startDisplay(80);
    startReading();
    ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }, kWait));
    press(Qt::Key_S);
    const QString text = sentenceText(window->session().reader().position());
    ASSERT_TRUE(showsSoon(kurzschrift(text)));
    struct Step {
        const char* said;
        const char* table;
        const char* stored;
    };
    for (const Step& step : {Step{"Braille: Vollschrift.", "de-g1.ctb", "Vollschrift"},
                             Step{"Braille: Computerbraille.", "de-de-comp8.ctb", "Computerbraille"},
                             Step{"Braille: Kurzschrift.", "de-g2.ctb", "Kurzschrift"}}) {
        clearLog();
        press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(waitFor([&] { return log().contains(QString::fromUtf8(step.said)); }, kWait)) << step.said;
        EXPECT_TRUE(showsSoon(LouisDots(text, step.table), false)) << step.table;
        EXPECT_EQ(stored("Braille/Table").toString(), QString::fromLatin1(step.stored));
    }
}

// Without brltty nothing is said; brltty started later is found, and after it is killed and
// started again while reading the line comes back and the voice never stopped.
TEST_F(BrailleWindow, TheLineComesBackWhenBrlttyRestartsWhileTheVoiceGoesOn)
{
    display = std::make_unique<VirtualDisplay>(80, testenv::makeDir("brltty"));
    ASSERT_TRUE(display->start());
    host = std::make_unique<ScopedEnv>("BRLAPI_HOST", display->brlapiHost());
    display->kill();
    start(Engine::Fake);
    const QStringList atStart = log();
    QObject::connect(&window->session(), &ReadingSession::sentenceHeard, window.get(),
                     [this](ReadingPosition at) { heard.append(at); });
    scanBlocks(kLetter);
    type("0\r");
    ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }, kWait));
    // Nothing of the missing display was said or logged.
    for (const QString& line : atStart + log())
        EXPECT_FALSE(line.contains(QStringLiteral("Braille"))) << line.toStdString();

    ASSERT_TRUE(display->start());
    ASSERT_TRUE(waitFor([&] { return log().contains(kConnected); }, kWait));
    window->brailleLine()->setMessageTime(200);
    const int heardBefore = static_cast<int>(heard.size());
    display->kill();
    ASSERT_TRUE(display->start());
    // The line shows the sentence being heard again.
    ASSERT_TRUE(waitFor([&] {
        const ReadingPosition at = window->session().reader().position();
        return WithoutMark(display->shown()) == ToWidth(kurzschrift(sentenceText(at)), 80);
    }, kWait));
    EXPECT_EQ(log().count(kConnected), 2);
    // The voice went on through it: every sentence after the other, none heard twice.
    ASSERT_TRUE(waitFor([&] { return heard.size() > heardBefore + 1; }, kWait));
    const QList<ReadingPosition> sentences = allSentences();
    for (int i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard.at(i), sentences.at(i)) << i;
    EXPECT_TRUE(window->session().reader().reading());
}

// A message longer than the display is read on by the pan keys (its time starting again); a pan
// past its end gives the line back to the reading.
TEST_F(BrailleWindow, AMessageLongerThanTheDisplayIsReadOnByThePanKeys)
{
    // The windows of a text on 20 cells, as the display shows them.
    const auto windows = [](const QString& text) {
        const QByteArray cells = kurzschrift(text);
        QList<QByteArray> shown;
        for (const CellRange& window : BrailleWindows(cells, 20))
            shown.append(WindowDots(cells, window, 20));
        return shown;
    };
    startDisplay(20);
    start(Engine::Fake);
    ASSERT_TRUE(waitFor([this] { return log().contains(kConnected); }, kWait)) << log().join('\n').toStdString();
    // The display's own message first, so that it cannot come between.
    ASSERT_TRUE(showsSoon(windows(kConnected).first(), false));
    window->brailleLine()->setMessageTime(60000);
    const QList<QByteArray> message = windows(QStringLiteral("Es wurde noch kein Text gelesen."));
    ASSERT_EQ(message.size(), 2);
    press(Qt::Key_I);
    EXPECT_TRUE(showsSoon(message.at(0), false)) << display->shown().toHex(' ').toStdString();
    display->press("FWINRT");
    EXPECT_TRUE(showsSoon(message.at(1), false)) << display->shown().toHex(' ').toStdString();
    display->press("FWINLT");
    EXPECT_TRUE(showsSoon(message.at(0), false)) << display->shown().toHex(' ').toStdString();
    display->press("FWINRT");
    ASSERT_TRUE(showsSoon(message.at(1), false));
    display->press("FWINRT");
    EXPECT_TRUE(showsSoon(QByteArray(20, char(0)), false)) << display->shown().toHex(' ').toStdString();
}
