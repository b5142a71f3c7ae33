// Scan and recognition (Ctrl+N) with the engine double: every ending, the wait dialog and
// the block list.
#include "app_fixture.h"

#include "fmWaitU.h"
#include "scan_text.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <vector>

namespace {

const QString kNoScanner =
    "Es wurde kein Scanner ausgewählt, drücken Sie STRG + A um einen Scanner auszuwählen.";
const QString kScanning = "Es wird gescannt, bitte haben Sie etwas Geduld.";
const QString kWorking = "Der Scan wird bearbeitet und der Text erkannt.";
const QString kWhole = "Lese den gesamten Text.";

QString blocksSentence(int n)
{
    return QString("Die Seite enthält %1 Textblöcke, wählen Sie den gewünschten Block über die Nummerntaste und "
                   "drücken Eingabe. Drücken Sie 0 um den gesamten Text zu hören.")
        .arg(n);
}

// Runs the action once, as soon as the wait dialog is up.
void whenWaitDialogShows(QObject* context, std::function<void(TfmWait*)> action)
{
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        if (fmWait && fmWait->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(fmWait);
        }
    });
    timer->start(20);
}

}  // namespace

TEST(JoinLines, ReplacesEachCrLfPairWithOneSpace)
{
    EXPECT_EQ(JoinLines("eins\r\nzwei"), "eins zwei");
    EXPECT_EQ(JoinLines("a\r\r\n\nb"), "a\r \nb");
    EXPECT_EQ(JoinLines("a\nb\rc"), "a\nb\rc");
    EXPECT_EQ(JoinLines("\r\n\r\n"), "  ");
    EXPECT_EQ(JoinLines(" x\r\n"), " x ");
    EXPECT_EQ(JoinLines(""), "");
}

TEST_F(AppTest, WithoutAScannerTheHintIsSpokenAndThePictureDropped)
{
    start(Engine::Fake);
    fake().setImage(1, 100, 100);
    clearLog();
    press(Qt::Key_N);
    EXPECT_EQ(log(), QStringList({kNoScanner}));
    EXPECT_EQ(fake().calls("Img_Unload"), 1);
    EXPECT_EQ(fake().calls("Scan_Enumerate"), 0);
    EXPECT_EQ(fake().calls("Scan_ScanToImg"), 0);
    EXPECT_FALSE(window->inputStopped());
    EXPECT_FALSE(window->readingMode());
}

TEST_F(AppTest, ScanEndingsAreAnnounced)
{
    struct Case {
        const char* forced;
        int result;
        QStringList log;
    };
    const Case cases[] = {
        {"Scan_Enumerate", NSOCR_ERROR_SCANNER_OPEN, {kScanning, "Der Scanner konnte nicht geöffnet werden."}},
        {"Scan_ScanToImg", NSOCR_ERROR_SCAN_FAILED, {kScanning, "Fehler, es konnte nicht gescannt werden."}},
        {"Img_GetPageCount", NSOCR_ERROR_NO_IMAGE,
         {kScanning, kWorking, "OCR Fehler: Es wurden keine Bilder übertragen, Abbruch!"}},
        {"Img_OCR/2", NSOCR_ERROR_RECOGNITION,
         {kScanning, kWorking, "Gescannte Seitenanzahl: 1", "OCR Fehler: Text Erkennungsfehler, Abbruch!"}},
        {"Img_OCR/2", NSOCR_ERROR_WORKER_DIED,
         {kScanning, kWorking, "Gescannte Seitenanzahl: 1", "Unerwarteter Abbruch wärend der OCR Erkennung."}},
    };
    start(Engine::Fake);
    const char16_t* blocks[] = {u"Alt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.last().toStdString());
        fake().reset();
        fake().setBlocks(blocks, 1);
        fake().force(c.forced, c.result);
        storeScannerIndex("0");
        clearLog();
        press(Qt::Key_N);
        EXPECT_EQ(log(), c.log);
        EXPECT_FALSE(window->inputStopped());
        EXPECT_FALSE(window->readingMode());
    }
}

TEST_F(AppTest, AnEmptyPictureIsNotRecognised)
{
    start(Engine::Fake);
    fake().setScan(1, 0, 0);
    storeScannerIndex("0");
    clearLog();
    press(Qt::Key_N);
    EXPECT_EQ(log(), QStringList({kScanning, kWorking, "OCR Fehler: Kein Bild gefunden, Abbruch!"}));
    EXPECT_EQ(fake().calls("Img_OCR/1"), 0);
    EXPECT_TRUE(window->session().textBuffer().isEmpty());
}

TEST_F(AppTest, BlocksAreJoinedFilteredAndCounted)
{
    start(Engine::Fake);
    const char16_t* blocks[] = {u"Erste Zeile\r\nzweite Zeile", u"", u"kaputt", u"Dritter\r\r\n\nBlock", u"Ende"};
    fake().setBlocks(blocks, 5);
    fake().setBlockResult(2, NSOCR_ERROR_INVALID_PARAMETER);
    fake().setJob(0, 300);
    storeScannerIndex("0");
    clearLog();
    press(Qt::Key_N);
    EXPECT_EQ(log(), QStringList({kScanning, kWorking, "Gescannte Seitenanzahl: 1", blocksSentence(3)}));
    EXPECT_EQ(window->session().textBuffer(), QStringList({"Erste Zeile zweite Zeile", "Dritter\r \nBlock", "Ende"}));
    EXPECT_TRUE(window->readingMode());
    EXPECT_FALSE(window->inputStopped());
}

TEST_F(AppTest, AShortPageIsReadAtOnce)
{
    struct Case {
        QList<std::u16string> blocks;
        int count;  // error result of the block count when negative
    };
    start(Engine::Fake);
    for (const Case& c : {Case{{u"Ein Block"}, 1}, Case{{}, 0}, Case{{u"a", u"b"}, -1}}) {
        const char16_t* texts[2] = {};
        for (int i = 0; i < c.blocks.size(); ++i)
            texts[i] = c.blocks[i].c_str();
        fake().reset();
        fake().setBlocks(texts, static_cast<int>(c.blocks.size()));
        if (c.count < 0)
            fake().force("Img_GetBlockCnt", NSOCR_ERROR_INTERNAL);
        storeScannerIndex("0");
        clearLog();
        const int queuedBefore = window->voice()->Status().LastStreamNumberQueued;
        press(Qt::Key_N);
        EXPECT_EQ(log().last(), kWhole);
        EXPECT_TRUE(window->readingMode());
        // "Lese den gesamten Text." and the block texts, one stream each, after the scan sentences.
        const int expectedTexts = c.count > 0 ? c.count : 0;
        EXPECT_EQ(window->voice()->Status().LastStreamNumberQueued - queuedBefore, 4 + expectedTexts);
    }
}

TEST_F(AppTest, CancelInTheWaitDialogStopsTheJob)
{
    start(Engine::Fake);
    const char16_t* blocks[] = {u"a", u"b"};
    fake().setBlocks(blocks, 2);
    fake().setJob(0, -1);  // runs until cancelled
    storeScannerIndex("0");
    bool disabledWhileClosing = false;
    whenWaitDialogShows(window.get(), [&](TfmWait* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "OCR Erkennung");
        EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
        QTimer::singleShot(0, dialog, [dialog, &disabledWhileClosing] {
            disabledWhileClosing = !dialog->cancelButton()->isEnabled();
        });
        dialog->cancelButton()->click();
    });
    clearLog();
    press(Qt::Key_N);
    EXPECT_EQ(log().last(), "Anwender Abbruch!");
    EXPECT_EQ(fake().calls("Img_OCR/4"), 1);
    EXPECT_TRUE(disabledWhileClosing);
    EXPECT_FALSE(window->readingMode());
    EXPECT_TRUE(window->session().textBuffer().isEmpty());
    EXPECT_EQ(fmWait, nullptr);
}

TEST_F(AppTest, TheCloseBoxWaitsForTheJobWhichIsThenRead)
{
    start(Engine::Fake);
    const char16_t* blocks[] = {u"a", u"b"};
    fake().setBlocks(blocks, 2);
    fake().setJob(0, 800);
    storeScannerIndex("0");
    whenWaitDialogShows(window.get(), [](TfmWait* dialog) { dialog->close(); });
    clearLog();
    press(Qt::Key_N);
    EXPECT_EQ(log().last(), blocksSentence(2));
    EXPECT_EQ(fake().calls("Img_OCR/4"), 0);
    EXPECT_TRUE(window->readingMode());
}

TEST_F(AppTest, ProgressMovesTheBarOnlyWithValidValues)
{
    struct Case {
        const char* what;
        std::vector<int> answers;  // the engine's progress answers, one per poll
        QList<int> bar;            // the bar's values as they change
    };
    const Case cases[] = {
        {"rising", {5, 30, 30, 75, 100}, {5, 30, 75, 100}},
        {"errors are skipped", {10, NSOCR_ERROR_INTERNAL, 40, NSOCR_ERROR_FIRST, 60}, {10, 40, 60}},
        {"only errors", {NSOCR_ERROR_INTERNAL}, {}},
        {"a value that goes back is shown", {50, 20, 90}, {50, 20, 90}},
    };
    start(Engine::Fake);
    storeScannerIndex("0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake().setProgress(c.answers.data(), static_cast<int>(c.answers.size()));
        fake().setJob(0, 100 * static_cast<int>(c.answers.size()) + 400);  // one poll a value, and time to spare
        QList<int> values;
        whenWaitDialogShows(window.get(), [&](TfmWait* dialog) {
            QObject::connect(dialog->progressBar(), &QProgressBar::valueChanged, [&](int v) { values.append(v); });
        });
        press(Qt::Key_N);
        values.removeAll(0);  // the bar set to 0 when the dialog shows
        EXPECT_EQ(values, c.bar);
    }
}

TEST_F(AppTest, ASecondScanDuringTheScanIsRefused)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake);
    storeScannerIndex("0");
    QTimer::singleShot(500, window.get(), [this] {
        press(Qt::Key_N);
        press(Qt::Key_S);  // ends the waiting sentence
    });
    whenWaitDialogShows(window.get(), [](TfmWait*) {});
    press(Qt::Key_N);
    EXPECT_EQ(fake().calls("Scan_ScanToImg"), 1);
    EXPECT_EQ(fake().calls("Img_OCR/1"), 1);
}

TEST_F(AppTest, ClosingTheWindowDuringRecognitionCancelsTheJob)
{
    start(Engine::Fake);
    fake().setJob(0, -1);
    storeScannerIndex("0");
    whenWaitDialogShows(window.get(), [this](TfmWait*) { window->close(); });
    press(Qt::Key_N);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(fake().calls("Img_OCR/4"), 1);
    EXPECT_EQ(fmWait, nullptr);
    destroyWindow();
    EXPECT_EQ(fake().calls("Engine_Uninitialize"), 1);
}

TEST_F(AppTest, TheWindowStaysAliveWhileTheScannerRunsAndCanBeClosed)
{
    start(Engine::Fake);
    fake().setScanTime(1500);
    storeScannerIndex("0");
    // While the scanner works, the window processes its messages: a stop runs, and a close
    // ends the command without recognising anything.
    bool stopped = false;
    when([] { return fake().calls("Scan_Enumerate") > 0; }, [&] {
        press(Qt::Key_S);
        stopped = log().contains(kStopped);
        window->close();
    });
    press(Qt::Key_N);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(fake().calls("Img_OCR/1"), 0);
    destroyWindow();
    EXPECT_EQ(fake().calls("Engine_Uninitialize"), 1);
}

// While the scanner works, the window waits for the work's end instead of waking every few
// milliseconds to look: its event loop sleeps until an event comes (here, over two seconds
// of scanning, little more than the cursor's blinking).
TEST_F(AppTest, WhileTheScannerWorksTheWindowSleepsUntilTheWorkEnds)
{
    start(Engine::Fake);
    fake().setScanTime(2000);
    storeScannerIndex("0");
    const QString processing = "Der Scan wird bearbeitet und der Text erkannt.";
    int wakeUps = 0;
    const auto counter = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] {
        if (fake().calls("Scan_Enumerate") > 0 && !log().contains(processing))
            ++wakeUps;
    });
    press(Qt::Key_N);
    QObject::disconnect(counter);
    ASSERT_TRUE(log().contains(processing)) << log().join('\n').toStdString();
    EXPECT_LT(wakeUps, 40);
}
