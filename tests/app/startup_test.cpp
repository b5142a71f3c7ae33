// Start-up, welcome, failure messages, shutdown, window and focus.
#include "app_fixture.h"

#include "ClientRoutines.h"
#include "test_audio.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

double wavSeconds(const QString& path)
{
    const auto wav = testenv::readWav(path);
    return wav && wav->rate > 0 ? double(wav->samples.size()) / wav->rate : 0;
}

}  // namespace

TEST_F(AppTest, SuccessfulStartLeavesExactlyTheTwoWelcomeLines)
{
    TMainFM& w = start(Engine::Real);
    EXPECT_EQ(log(), QStringList({kWelcome1, kWelcome2}));
    EXPECT_FALSE(w.inputStopped());
    EXPECT_FALSE(w.readingMode());
    EXPECT_TRUE(w.engine().loaded());
}

TEST_F(AppTest, MissingLibraryIsAnnouncedAndEndsTheProgram)
{
    TMainFM& w = start(Engine::Missing);
    EXPECT_EQ(log(), QStringList({"Fehler, die OCR.DLL konnte nicht geladen werden. Abbruch!"}));
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.inputStopped());
}

TEST_F(AppTest, MissingGermanDataAnnouncesConfigDat)
{
    ScopedEnv data("TESSDATA_PREFIX", testenv::makeDir("empty-tessdata"));
    TMainFM& w = start(Engine::Real);
    EXPECT_EQ(log(), QStringList({"Fehler, die Konfigurationsdatei Config.dat konnte nicht initialisiert werden. Abbruch!"}));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(AppTest, FailingVoiceLeavesTheTextAndTheSpeakErrorLines)
{
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    start(Engine::Fake);
    const QStringList lines = log();
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], kWelcome1);
    EXPECT_TRUE(lines[1].startsWith("Speak Error: ")) << lines[1].toStdString();
    EXPECT_GT(lines[1].size(), QString("Speak Error: ").size());
    EXPECT_EQ(lines[2], kWelcome2);
    EXPECT_TRUE(lines[3].startsWith("Speak Error: "));
    EXPECT_FALSE(window->inputStopped());
}

TEST_F(AppTest, ShutdownReleasesTheScannerAndTheEngine)
{
    start(Engine::Fake);
    destroyWindow();
    EXPECT_EQ(fake().calls("Scan_Destroy"), 1);
    EXPECT_EQ(fake().calls("Engine_Uninitialize"), 1);
}

TEST_F(AppTest, ClosingBeforeStartUpCallsNoEngineOperation)
{
    start(Engine::Fake, false);
    window->close();  // closed but alive, with its start-up timer: the timer must not start anything
    QTest::qWait(700);
    EXPECT_EQ(fake().calls("Engine_InitializeAdvanced"), 0);
    EXPECT_TRUE(log().isEmpty() || log() == QStringList({"LogMemo"})) << log().join('\n').toStdString();
    destroyWindow();
    EXPECT_EQ(fake().calls("Engine_Uninitialize"), 0);
}

TEST_F(AppTest, ClosingDuringAWaitingAnnouncementEndsCleanly)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake, false);
    QSignalSpy finished(window.get(), &TMainFM::startupFinished);
    QElapsedTimer clock;
    qint64 closedAt = 0;
    // Close while the first welcome line is being spoken and waited for.
    when([this] { return log().contains(kWelcome1); }, [&] {
        EXPECT_TRUE(window->inputStopped());
        closedAt = clock.elapsed();
        window->close();
    });
    clock.start();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_LT(clock.elapsed() - closedAt, 1000) << "the waiting announcement did not end at once";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(log(), QStringList({kWelcome1, kWelcome2})) << "start-up runs to its end, silently";
    destroyWindow();
    EXPECT_EQ(fake().calls("Engine_Uninitialize"), 1);
}

TEST_F(AppTest, CommandsBeforeStartUpAndDuringItAreRefusedButStopRuns)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake, false);
    press(Qt::Key_H);  // before the start-up timer has fired
    EXPECT_EQ(log(), QStringList({"LogMemo"}));
    QSignalSpy finished(window.get(), &TMainFM::startupFinished);
    when([this] { return log().contains(kWelcome1); }, [this] {
        EXPECT_TRUE(window->inputStopped());
        press(Qt::Key_H);
        press(Qt::Key_P);
        EXPECT_FALSE(window->paused());
        press(Qt::Key_S);  // runs nested in the waiting welcome, which then ends
    });
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(log(), QStringList({kWelcome1, kStopped, kWelcome2}));
    EXPECT_TRUE(window->readingMode());
    EXPECT_FALSE(window->inputStopped());
}

TEST_F(AppTest, ProgramFolderGivesTheEnginePath)
{
    struct Case {
        QString program;
        QString engine;
    };
    const Case cases[] = {
        {"/opt/pagevox/pagevox", "/opt/pagevox/bin/libnsocr.so"},
        {"/pagevox", "/bin/libnsocr.so"},
        {"/a b/ü/pagevox", "/a b/ü/bin/libnsocr.so"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMainFM::EnginePathFor(c.program), c.engine) << c.program.toStdString();
}

TEST(StripTrailingBackslash, RemovesOneTrailingSeparatorOnly)
{
    EXPECT_EQ(StripTrailingBackslash(""), "");
    EXPECT_EQ(StripTrailingBackslash("/"), "");
    EXPECT_EQ(StripTrailingBackslash("/opt/"), "/opt");
    EXPECT_EQ(StripTrailingBackslash("/opt//"), "/opt/");
    EXPECT_EQ(StripTrailingBackslash("/opt"), "/opt");
    EXPECT_EQ(StripTrailingBackslash("C:\\Tools\\"), "C:\\Tools\\");
}

TEST_F(AppTest, WindowSettingsAndFocusStayOnTheLog)
{
    TMainFM& w = start(Engine::Fake);
    EXPECT_EQ(w.windowTitle(), "Velbrooks Scans Vorlesen");
    EXPECT_TRUE(w.isMaximized());
    EXPECT_TRUE(w.logView()->isReadOnly());
    EXPECT_EQ(QApplication::focusWidget(), w.logView());
    // Another control of the window takes the focus: the log takes it back at once.
    auto* intruder = new QLineEdit(&w);
    intruder->show();
    intruder->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), w.logView());
    // Typing into the read-only log changes nothing.
    type("abc1\r");
    EXPECT_EQ(log(), QStringList({kWelcome1, kWelcome2}));
}

// The first start fills the screen (at large print a small window shows a few words a line);
// later starts take the size and place the window had when it closed, maximised or not.
TEST_F(AppTest, TheWindowOpensMaximisedFirstAndKeepsItsSizeAndPlace)
{
    start(Engine::Fake);
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(window->frameGeometry().size(), window->screen()->availableGeometry().size());
    window->showNormal();
    window->setGeometry(QRect(40, 30, 640, 480));
    ASSERT_TRUE(waitFor([this] { return window->geometry() == QRect(40, 30, 640, 480); }, 5000));
    destroyWindow();
    EXPECT_FALSE(stored("Window/Geometry").toString().isEmpty());

    start(Engine::Fake);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->geometry(), QRect(40, 30, 640, 480));
    window->showMaximized();
    destroyWindow();

    start(Engine::Fake);
    EXPECT_TRUE(window->isMaximized());
    window->showNormal();
    EXPECT_TRUE(waitFor([this] { return window->geometry() == QRect(40, 30, 640, 480); }, 5000))
        << "leaving the maximised state gives back the size it was left in";
}

// The real program, started without its engine library: the failure is spoken to its end
// and the program ends with status 0.
TEST(Program, MissingLibraryIsSpokenToItsEndAndExitsWithZero)
{
    const QString dir = testenv::makeDir("bare-program");
    ASSERT_TRUE(QFile::copy(PAGEVOX_PROGRAM, dir + "/pagevox"));
    QFile::setPermissions(dir + "/pagevox", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString wav = dir + "/speech.wav";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PAGEVOX_AUDIO_SINK", "wav");
    env.insert("PAGEVOX_AUDIO_WAV", wav);
    env.insert("PAGEVOX_AUDIO_PACE", "4");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(dir + "/pagevox", {"--ignored", "arguments"});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // "Fehler, die OCR.DLL konnte nicht geladen werden. Abbruch!" takes well over two seconds.
    EXPECT_GT(wavSeconds(wav), 2.0);
}
