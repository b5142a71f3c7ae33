// The block reader: digits and Enter typed in the log view in reading mode.
#include "app_fixture.h"

namespace {
const QString kWhole = "Lese den gesamten Text.";
QString noBlock(const QString& n) { return QString("Es gibt keinen Block Nr. %1!").arg(n); }
QString block(int n) { return QString("Lese Block %1").arg(n); }
}  // namespace

TEST_F(AppTest, NothingRecognisedYetThenStop)
{
    start(Engine::Fake);
    press(Qt::Key_S);
    clearLog();
    const int before = window->voice()->Status().LastStreamNumberQueued;
    type("0\r");
    EXPECT_EQ(log(), QStringList({kWhole}));
    EXPECT_EQ(window->voice()->Status().LastStreamNumberQueued, before + 1) << "an empty page has no texts to speak";
    type("1\r");
    EXPECT_EQ(log(), QStringList({kWhole, noBlock("1")}));
}

TEST_F(AppTest, TypedNumbersChooseBlocks)
{
    struct Case {
        QString typed;
        QStringList log;
        int texts;  // block texts handed to the voice
    };
    const Case cases[] = {
        {"007\r", {block(7)}, 1},
        {"00\r", {kWhole}, 8},
        {"8\r", {block(8)}, 1},
        {"9\r", {noBlock("9")}, 0},
        {"\r", {}, 0},
        {"1a\b 2\r", {noBlock("12")}, 0},  // letters, Backspace and blanks change nothing
        {"2147483647\r", {noBlock("2147483647")}, 0},
        {"99999999999\r", {noBlock("99999999999")}, 0},
        {"99999999999\r1\r", {noBlock("99999999999"), block(1)}, 1},
    };
    start(Engine::Fake);
    scanBlocks({u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        clearLog();
        const int before = window->voice()->Status().LastStreamNumberQueued;
        type(c.typed);
        EXPECT_EQ(log(), c.log);
        // The reader hands the voice a few blocks ahead of the one heard, the rest as it goes on.
        const int handed = int(c.log.size()) + c.texts;
        EXPECT_TRUE(waitFor([&] { return window->voice()->Status().LastStreamNumberQueued - before >= handed; }, 20000));
        EXPECT_EQ(window->voice()->Status().LastStreamNumberQueued - before, handed);
        EXPECT_TRUE(window->readingMode());
    }
}

TEST_F(AppTest, DigitsOutsideReadingModeAreNotKept)
{
    start(Engine::Fake);
    scanBlocks({u"eins", u"zwei", u"drei"});
    // Typed before the help: dropped when the help ends reading mode.
    type("1");
    press(Qt::Key_H);
    type("2\r");  // reading mode off: neither kept nor read
    press(Qt::Key_S);
    clearLog();
    type("\r");
    EXPECT_TRUE(log().isEmpty());
    type("3\r");
    EXPECT_EQ(log(), QStringList({block(3)}));
}

TEST_F(AppTest, ANewChoiceStopsTheBlockBeingSpoken)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake);
    scanBlocks({u"Ein langer erster Block. Mit zwei Sätzen.", u"Zweiter Block."});
    TSpVoice* voice = window->voice();
    type("1\r");
    const int firstText = voice->Status().LastStreamNumberQueued;
    type("2\r");
    // Only the second choice is left: its sentence (speaking at once) and its text. Block 1
    // would take seconds to get past.
    ASSERT_TRUE(waitFor([&] { return voice->Status().CurrentStreamNumber > firstText; }, 1000))
        << "block 1 is still being spoken";
    const TSpVoiceStatus status = voice->Status();
    EXPECT_EQ(status.CurrentStreamNumber, firstText + 1);
    EXPECT_EQ(status.LastStreamNumberQueued, firstText + 2);
    EXPECT_EQ(log().mid(log().size() - 2), QStringList({block(1), block(2)}));
}
