// Scanner selection (Ctrl+A) with the engine double: the sentences, the answer table and
// what is stored.
#include "app_fixture.h"

#include "scan_text.h"

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

namespace {

const QString kIntro = "Die verfügbaren Scanner werden jetzt vorgelesen, anschließend werden Sie aufgefordert, "
                       "die Nummer einzugeben.";
const QString kPrompt = "Geben Sie jetzt die Nummer ein und drücken Eingabe oder drücken Sie ESC um abzubrechen.";
const QString kRepeat = "Möchten Sie die Scannerauswahl wiederholen? Drücken Sie bitte erneut STRG + A .";
const QString kNone = "Es wurde kein Scanner gefunden, Abbruch!";

QString numbered(int i, const QString& name) { return QString("Scanner Nummer %1, %2").arg(i).arg(name); }

}  // namespace

TEST(SplitScannerNames, KeepsRawItemsBetweenCommas)
{
    struct Case {
        QString names;
        QStringList items;
    };
    const Case cases[] = {
        {"", {}},
        {"A", {"A"}},
        {"A,B", {"A", "B"}},
        {"A,,B", {"A", "", "B"}},
        {"A,B,", {"A", "B"}},
        {",", {""}},
        {",,", {"", ""}},
        {"A, B", {"A", " B"}},
        {"A,A", {"A", "A"}},
        {",A", {"", "A"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitScannerNames(c.names), c.items) << c.names.toStdString();
}

TEST_F(AppTest, OneScannerIsListedAsNumberZeroAndChosen)
{
    start(Engine::Fake);
    fake().setScanners(u"Noname PNM file");
    clearLog();
    answerPrompt("0");
    press(Qt::Key_A);
    EXPECT_EQ(log(), QStringList({kIntro, numbered(0, "Noname PNM file"), kPrompt,
                                  "Der Scanner, Noname PNM file, wird jetzt verwendet."}));
    EXPECT_EQ(stored("ScannerIndex").toInt(), 0);
    EXPECT_EQ(stored("ScannerName").toString(), "Noname PNM file");
    EXPECT_FALSE(window->inputStopped());
    EXPECT_FALSE(window->readingMode());
}

TEST_F(AppTest, RejectedAnswersGetTheirSentenceAndTheRepeatHint)
{
    struct Case {
        const char16_t* names;
        QString answer;
        bool accept;
        QStringList ending;  // sentences after the prompt
    };
    const Case cases[] = {
        {u"A", "1", true, {"Die eingegebene Zahl ist zu groß, Sie haben 1 eingegeben. Abbruch!", kRepeat}},
        {u"A,B,C", "05", true, {"Die eingegebene Zahl ist zu groß, Sie haben 05 eingegeben. Abbruch!", kRepeat}},
        {u"A,B,C", "3", true, {"Die eingegebene Zahl ist zu groß, Sie haben 3 eingegeben. Abbruch!", kRepeat}},
        {u"A", "99999999999", true,
         {"Die eingegebene Zahl ist zu groß, Sie haben 99999999999 eingegeben. Abbruch!", kRepeat}},
        {u"A", "", true, {kRepeat}},
        {u"A", "0", false, {kRepeat}},  // Esc
        {u"A", "-1", true, {"Die Eingabe ist keine Zahl, Sie haben -1 eingegeben. Abbruch!", kRepeat}},
        {u"A", "+0", true, {"Die Eingabe ist keine Zahl, Sie haben +0 eingegeben. Abbruch!", kRepeat}},
        {u"A", " 0", true, {"Die Eingabe ist keine Zahl, Sie haben  0 eingegeben. Abbruch!", kRepeat}},
        {u"A", "0 ", true, {"Die Eingabe ist keine Zahl, Sie haben 0  eingegeben. Abbruch!", kRepeat}},
        {u"A", "x", true, {"Die Eingabe ist keine Zahl, Sie haben x eingegeben. Abbruch!", kRepeat}},
        {u"A", "١", true, {"Die Eingabe ist keine Zahl, Sie haben ١ eingegeben. Abbruch!", kRepeat}},
    };
    start(Engine::Fake);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        storeScannerIndex("7");
        fake().setScanners(c.names);
        clearLog();
        answerPrompt(c.answer, c.accept);
        press(Qt::Key_A);
        const QStringList lines = log();
        const int prompt = lines.indexOf(kPrompt);
        ASSERT_GE(prompt, 0);
        EXPECT_EQ(lines.mid(prompt + 1), c.ending);
        EXPECT_EQ(stored("ScannerIndex").toString(), "7") << "a rejected answer stores nothing";
        EXPECT_FALSE(stored("ScannerName").isValid());
        EXPECT_FALSE(window->inputStopped());
    }
}

TEST_F(AppTest, NamesAreSplitAsTheEngineGivesThem)
{
    struct Case {
        const char16_t* names;
        QStringList announced;
        QString answer;
        QString storedName;
    };
    const Case cases[] = {
        {u"A,,B", {numbered(0, "A"), numbered(1, ""), numbered(2, "B")}, "1", ""},
        {u"A,B,", {numbered(0, "A"), numbered(1, "B")}, "01", "B"},
        {u",", {numbered(0, "")}, "0", ""},
        {u"A, B", {numbered(0, "A"), numbered(1, " B")}, "1", " B"},
    };
    start(Engine::Fake);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.names).toStdString());
        fake().setScanners(c.names);
        clearLog();
        answerPrompt(c.answer);
        press(Qt::Key_A);
        QStringList expected = QStringList{kIntro} + c.announced;
        const QStringList lines = log();
        EXPECT_EQ(lines.mid(0, expected.size()), expected);
        EXPECT_EQ(lines.last(), QString("Der Scanner, %1, wird jetzt verwendet.").arg(c.storedName));
        EXPECT_EQ(stored("ScannerIndex").toInt(), c.answer.toInt());
        EXPECT_EQ(stored("ScannerName").toString(), c.storedName);
    }
}

TEST_F(AppTest, TheScannerUsedLastIsNamedWhenItIsInTheList)
{
    start(Engine::Fake);
    fake().setScanners(u"A,B");
    const QString last = "Der zuletzt verwendete Scanner war B, möchten Sie diesen Scanner weiter verwenden, "
                         "drücken Sie ESC bei der Scannerauswahl";
    struct Case {
        QString stored;
        bool named;
    };
    for (const Case& c : {Case{"1", true}, Case{"2", false}, Case{"-3", false}}) {
        storeScannerIndex(c.stored);
        clearLog();
        answerPrompt("", false);
        press(Qt::Key_A);
        EXPECT_EQ(log().contains(last), c.named) << c.stored.toStdString();
        EXPECT_EQ(stored("ScannerIndex").toString(), c.stored) << "cancel keeps the stored choice";
    }
}

TEST_F(AppTest, NoScannersEndsTheSelection)
{
    start(Engine::Fake);
    fake().setScanners(u"");
    clearLog();
    press(Qt::Key_A);
    EXPECT_EQ(log(), QStringList({kIntro, kNone}));

    // The scanner library is not usable: the engine can neither discover nor list.
    fake().force("Scan_Rediscover", NSOCR_ERROR_SANE);
    fake().force("Scan_Enumerate", NSOCR_ERROR_SANE);
    clearLog();
    press(Qt::Key_A);
    EXPECT_EQ(log(), QStringList({kNone}));
    EXPECT_FALSE(window->inputStopped());
    EXPECT_FALSE(stored("ScannerIndex").isValid());
}

TEST_F(AppTest, ClosingTheWindowWhileThePromptIsOpenEndsCleanly)
{
    start(Engine::Fake);
    fake().setScanners(u"A");
    auto* closer = new QTimer(window.get());
    QObject::connect(closer, &QTimer::timeout, window.get(), [this, closer] {
        if (qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            closer->stop();
            window->close();
        }
    });
    closer->start(20);
    press(Qt::Key_A);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(stored("ScannerIndex").isValid());
    destroyWindow();
    EXPECT_EQ(fake().calls("Engine_Uninitialize"), 1);
}
