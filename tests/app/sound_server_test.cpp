// The main window speaking through a private PulseAudio server that goes away: a restart
// within seconds goes unnoticed; a server gone for good is reported in German, by the
// "Speak Error: " line of a waiting announcement and by the box of a speech control, and
// speech returns with the next server.
#include "app_fixture.h"

#include "Exporter.h"
#include "pulse_server.h"
#include "test_audio.h"

#include <QApplication>
#include <QRegularExpression>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <memory>
#include <unistd.h>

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

// The child process of this one running the program `name`, or 0.
pid_t childNamed(const QByteArray& name)
{
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[1].toInt() == getpid())
            return pid;
    }
    return 0;
}

}  // namespace

// The server is killed 2.5 s into a waiting announcement and back a second later: the
// announcement waits through it, nothing is reported, and the sentence that was cut is heard
// again from its start on the new server (its opening, recorded before the kill, recurs).
TEST_F(SoundServer, ARestartWithinSecondsIsNeitherLoggedNorShown)
{
    start(Engine::Fake);
    watchBoxes();
    waitSpeechDone();
    clearLog();
    constexpr int rate = testenv::PulseRecorder::kRate;
    auto before = std::make_unique<testenv::PulseRecorder>(*server);
    ASSERT_TRUE(before->waitConnected());
    std::unique_ptr<testenv::PulseRecorder> after;
    std::vector<std::int16_t> heardBefore;
    QTimer::singleShot(2500, [&] {
        heardBefore = before->stop();
        server->kill();
    });
    QTimer::singleShot(3500, [&] {
        restartServer();
        after = std::make_unique<testenv::PulseRecorder>(*server);
        EXPECT_TRUE(after->waitConnected());
    });
    window->Announce(kLong, true);
    EXPECT_EQ(log(), QStringList({kLong}));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    ASSERT_TRUE(after) << "the announcement ended before the server was back";
    QTest::qWait(300);
    const std::vector<std::int16_t> heardAfter = after->stop();

    // One second into the sentence, a stretch that was heard before the kill.
    const std::size_t onset = testenv::firstLoud(heardBefore, rate);
    ASSERT_NE(onset, SIZE_MAX) << "nothing was heard before the kill";
    ASSERT_GE(heardBefore.size(), onset + 3 * rate / 2) << "the kill came too early in the sentence";
    const std::vector<std::int16_t> clip(heardBefore.begin() + onset + rate, heardBefore.begin() + onset + 13 * rate / 10);
    EXPECT_GT(testenv::bestMatch(heardAfter, clip), 0.9) << "the cut sentence was not heard again from its start";
    EXPECT_GT(testenv::loudWindows(heardAfter, rate), 100) << "the rest of the text was not heard";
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

// The server gone for good while an MP3 is made: the exporter's signals (progress, the
// sentences of the outcome) meet the voice's failure. The program goes on and logs it, the
// export ends whole (no hidden temporary is left), and speech returns with a new server.
// The helper is held while the voice gives up on the server, so that the failure
// surely falls into the export.
TEST_F(SoundServer, AServerGoneForGoodDuringAnExportIsLoggedAndTheExportEnds)
{
    start(Engine::Fake);
    watchBoxes();
    QList<std::u16string> letter;
    for (int i = 0; i < 40; ++i)
        letter << u"Stadtwerke Nordheim GmbH" << u"Sehr geehrte Frau Müller, anbei die Rechnung.";
    scanBlocks(letter);
    window->exporter()->setProgressInterval(200);
    const auto logged = [this](const QString& start) { return !log().filter(QRegularExpression("^" + QRegularExpression::escape(start))).isEmpty(); };
    press(Qt::Key_E);
    ASSERT_TRUE(waitFor([&] { return logged("Der Text wurde als "); })) << log().join('\n').toStdString();
    const pid_t helper = childNamed("pagevox-export");
    ASSERT_GT(helper, 0) << "the helper ended before it could be held";
    ::kill(helper, SIGSTOP);
    server->kill();
    const bool failed = waitFor([&] { return logged("Speak Error: "); }, 40000);
    ::kill(helper, SIGCONT);
    ASSERT_TRUE(failed) << log().join('\n').toStdString();
    ASSERT_TRUE(waitFor([this] { return !window->exporter()->running(); }, 120000));

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Pagevox";
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_TRUE(logged("Die Audiodatei ")) << log().join('\n').toStdString();
    ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
    EXPECT_TRUE(files[0].endsWith(".mp3") && files[1].endsWith(".txt") && !files[0].startsWith('.'))
        << files.join(", ").toStdString();
    EXPECT_TRUE(testenv::decodeMp3(folder + "/" + files[0]));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    restartServer();
    testenv::PulseRecorder recorder(*server);
    ASSERT_TRUE(recorder.waitConnected());
    clearLog();
    window->Announce("Die Sprachausgabe ist wieder da.", true);
    EXPECT_EQ(log(), QStringList({"Die Sprachausgabe ist wieder da."}));
    QTest::qWait(300);
    EXPECT_GT(testenv::loudWindows(recorder.stop(), testenv::PulseRecorder::kRate), 25) << "nothing was heard";
    QDir(folder).removeRecursively();
}
