// The main window speaking through a private PulseAudio server that goes away: a restart
// within seconds goes unnoticed; a server gone for good is reported in German, by the
// "Speak Error: " line of a waiting announcement and by the box of a speech control, and
// speech returns with the next server.
#include "app_fixture.h"

#include "pulse_server.h"
#include "test_audio.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString kServerEnded =
    "Die Tonausgabe ist nicht erreichbar (Audio-Server beendet). Die Sprachausgabe versucht es weiter.";
const QString kLong = "Dieser Satz ist lang genug, um noch gesprochen zu werden, wenn der Audio-Server beendet "
                      "wird, und er geht danach noch eine ganze Weile weiter. Das ist das Ende.";

class SoundServer : public AppTest {
protected:
    void SetUp() override
    {
        if (!testenv::installed("pulseaudio") || !testenv::installed("parec"))
            GTEST_SKIP() << "pulseaudio or parec not installed";
        dir = testenv::makeDir("pulse-app");
        server = std::make_unique<testenv::PulseServer>(dir);
        ASSERT_TRUE(server->running()) << server->log();
        sink = std::make_unique<ScopedEnv>("PAGEVOX_AUDIO_SINK", "pulse");
        address = std::make_unique<ScopedEnv>("PULSE_SERVER", server->address());
    }
    void TearDown() override
    {
        AppTest::TearDown();
        address.reset();
        sink.reset();
    }
    void restartServer()
    {
        server = std::make_unique<testenv::PulseServer>(dir);
        ASSERT_TRUE(server->running()) << server->log();
    }

    // Every message box that opens: its text, and it is closed.
    void watchBoxes()
    {
        QObject::connect(&boxCloser, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->close();
            }
        });
        boxCloser.start(20);
    }

    QString dir;
    std::unique_ptr<testenv::PulseServer> server;
    std::unique_ptr<ScopedEnv> sink;
    std::unique_ptr<ScopedEnv> address;
    QTimer boxCloser;
    QStringList boxes;
};

}  // namespace

// The server is killed 1.5 s into a waiting announcement and back a second later: the
// announcement waits through it and ends when its text has been spoken, and nothing is
// reported.
TEST_F(SoundServer, ARestartWithinSecondsIsNeitherLoggedNorShown)
{
    start(Engine::Fake);
    watchBoxes();
    clearLog();
    QTimer::singleShot(1500, [this] { server->kill(); });
    QTimer::singleShot(2500, [this] { restartServer(); });
    window->Announce(kLong, true);
    EXPECT_EQ(log(), QStringList({kLong}));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_TRUE(window->voice()->WaitUntilDone(0)) << "the announcement ended before its text was spoken";
}

TEST_F(SoundServer, AServerGoneForGoodIsReportedInGermanAndSpeechReturnsWithTheNext)
{
    start(Engine::Fake);
    watchBoxes();
    server->kill();
    clearLog();
    window->Announce("Hallo.", true);
    EXPECT_EQ(log(), QStringList({"Hallo.", "Speak Error: " + kServerEnded}));
    press(Qt::Key_P);
    EXPECT_EQ(boxes, QStringList({kServerEnded}));
    EXPECT_TRUE(window->paused());

    restartServer();
    testenv::PulseRecorder recorder(*server);
    ASSERT_TRUE(recorder.waitConnected());
    clearLog();
    press(Qt::Key_R);  // resumes the pause that failed: the voice connects anew
    EXPECT_FALSE(window->paused());
    window->Announce("Die Sprachausgabe ist wieder da.", true);
    EXPECT_EQ(log(), QStringList({"Die Sprachausgabe ist wieder da."}));
    EXPECT_EQ(boxes.size(), 1);
    QTest::qWait(300);
    EXPECT_GT(testenv::loudWindows(recorder.stop(), testenv::PulseRecorder::kRate), 25) << "nothing was heard";
}
