// The reading view in the real window: where it sits, what fills it, the keys for its size
// and colours (spoken, logged, kept), and that it leaves the keyboard to the log view.
#include "app_fixture.h"

#include "ReadingView.h"
#include "ViewStyle.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

namespace {

void setSetting(const QString& name, const QVariant& value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox");
    settings.setValue(name, value);
}

struct SizeKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int size;
};

void PrintTo(const SizeKeyCase& c, std::ostream* os) { *os << c.name; }

class SizeKeys : public AppTest, public ::testing::WithParamInterface<SizeKeyCase> {};

constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The log view shows the scheme: its palette, and its empty lower part on screen.
void expectLogIn(QPlainTextEdit* log, const ColorScheme& scheme)
{
    EXPECT_EQ(log->palette().color(QPalette::Text), scheme.text);
    EXPECT_EQ(log->palette().color(QPalette::Base), scheme.base);
    const QImage image = log->viewport()->grab().toImage();
    const QPoint corner(image.width() - 3, image.height() - 3);
    EXPECT_EQ(image.pixelColor(corner).rgb(), scheme.base.rgb());
}

}  // namespace

TEST_P(SizeKeys, OneStepIsSpokenKeptAndLeavesTheRateAlone)
{
    start(Engine::Fake);
    clearLog();
    const int rate = window->voice()->Rate();
    press(GetParam().key, GetParam().modifiers);
    EXPECT_EQ(log(), QStringList({QStringLiteral("Schrift %1.").arg(GetParam().size)}));
    EXPECT_EQ(window->readingView()->pointSize(), GetParam().size);
    EXPECT_EQ(stored("View/Size").toInt(), GetParam().size);
    EXPECT_EQ(window->voice()->Rate(), rate);
}

INSTANTIATE_TEST_SUITE_P(
    , SizeKeys,
    ::testing::Values(SizeKeyCase{"ShiftPlus", Qt::Key_Plus, kCtrlShift, 32},
                      SizeKeyCase{"ShiftPlusAsTyped", Qt::Key_Asterisk, kCtrlShift, 32},
                      SizeKeyCase{"ShiftPlusOfTheNumberPad", Qt::Key_Plus, kCtrlShift | Qt::KeypadModifier, 32},
                      SizeKeyCase{"ShiftMinus", Qt::Key_Minus, kCtrlShift, 24},
                      SizeKeyCase{"ShiftMinusAsTyped", Qt::Key_Underscore, kCtrlShift, 24},
                      SizeKeyCase{"ShiftMinusOfTheNumberPad", Qt::Key_Minus, kCtrlShift | Qt::KeypadModifier, 24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, PrintSizeStopsAtTheLimitsAndCtrlPlusStaysTheRate)
{
    setSetting("View/Size", 88);
    start(Engine::Fake);
    clearLog();
    press(Qt::Key_Plus, kCtrlShift);
    press(Qt::Key_Asterisk, kCtrlShift);
    EXPECT_EQ(log(), QStringList({"Schrift 96.", "Schrift 96, größte Stufe."}));
    EXPECT_EQ(window->readingView()->pointSize(), 96);
    clearLog();
    press(Qt::Key_Plus);  // Ctrl+Plus alone: faster speech, the print untouched
    EXPECT_EQ(log(), QStringList({"schneller"}));
    EXPECT_EQ(window->readingView()->pointSize(), 96);
    destroyWindow();

    setSetting("View/Size", 14);
    start(Engine::Fake);
    clearLog();
    press(Qt::Key_Minus, kCtrlShift);
    press(Qt::Key_Underscore, kCtrlShift);
    EXPECT_EQ(log(), QStringList({"Schrift 12.", "Schrift 12, kleinste Stufe."}));
    EXPECT_EQ(stored("View/Size").toInt(), 12);
}

TEST_F(AppTest, CtrlWithTheWheelOverTheViewChangesThePrintSize)
{
    start(Engine::Fake);
    clearLog();
    QWidget* surface = window->readingView()->viewport();
    const QPointF at(40, 40);
    QWheelEvent up(at, surface->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &up);
    EXPECT_EQ(log(), QStringList({"Schrift 32."}));
    EXPECT_EQ(stored("View/Size").toInt(), 32);
}

TEST_F(AppTest, CtrlKCyclesTheSchemesInViewAndLogAndSaysWhichOne)
{
    start(Engine::Fake);
    EXPECT_STREQ(window->readingView()->colorScheme().key, "black-on-white");
    expectLogIn(window->logView(), ColorSchemes()[0]);
    clearLog();
    const QStringList spoken = {"Weiß auf Schwarz.", "Gelb auf Schwarz.", "Schwarz auf Gelb.", "Schwarz auf Weiß."};
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_K);
        const ColorScheme& scheme = ColorSchemes()[std::size_t((i + 1) % 4)];
        EXPECT_STREQ(window->readingView()->colorScheme().key, scheme.key);
        EXPECT_EQ(stored("View/Colors").toString(), scheme.key);
        expectLogIn(window->logView(), scheme);
    }
    EXPECT_EQ(log(), spoken);
}

TEST_F(AppTest, SizeAndColoursSurviveARestart)
{
    start(Engine::Fake);
    EXPECT_EQ(window->readingView()->pointSize(), 28);  // the first start
    press(Qt::Key_K);
    press(Qt::Key_K);
    press(Qt::Key_Plus, kCtrlShift);
    press(Qt::Key_Plus, kCtrlShift);
    destroyWindow();

    start(Engine::Fake);
    EXPECT_EQ(window->readingView()->pointSize(), 36);
    EXPECT_STREQ(window->readingView()->colorScheme().key, "yellow-on-black");
    expectLogIn(window->logView(), ColorSchemes()[2]);
}

TEST_F(AppTest, TheViewSitsAboveTheLogShowsEachScanAndLeavesTheKeyboardToTheLog)
{
    start(Engine::Fake);
    ReadingView* view = window->readingView();
    QPlainTextEdit* logView = window->logView();
    EXPECT_EQ(view->toPlainText(), kNoTextYet);
    EXPECT_LT(view->geometry().bottom(), logView->geometry().top());
    EXPECT_GT(view->height(), 2 * logView->height());
    EXPECT_EQ(view->accessibleName(), "Leseansicht");
    EXPECT_EQ(logView->accessibleName(), "Protokoll");

    scanBlocks({u"Erster Block der Seite.", u"Zweiter Block."});
    EXPECT_EQ(view->toPlainText(), "Seite 1\n\nErster Block der Seite.\n\nZweiter Block.");
    // A click into the view leaves the focus where it was; digits still choose blocks.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(QApplication::focusWidget(), logView);
    type("2\r");
    EXPECT_EQ(log(), QStringList({"Lese Block 2"}));

    // A new scan replaces the text.
    scanBlocks({u"Nur ein neuer Block."});
    EXPECT_EQ(view->toPlainText(), "Seite 1\n\nNur ein neuer Block.");
    EXPECT_EQ(QApplication::focusWidget(), logView);
}
