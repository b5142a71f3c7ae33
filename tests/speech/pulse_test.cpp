// Speech through a real PulseAudio server: a private server with a null sink,
// whose monitor is recorded while the voice speaks.
#include "TSpVoice.h"

#include "speech_test_util.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstring>

#include <sys/prctl.h>

using speechtest::ScopedEnv;

namespace {

// A helper process ends with the test process, even when that one crashes.
void endWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// A pulseaudio daemon of its own, in the foreground as a child process, with
// its runtime and state in a temporary directory. Stopped by the destructor.
class PrivateServer {
public:
    explicit PrivateServer(const QString& dir)
        : runtime_(dir + "/runtime"), socket_(dir + "/runtime/native")
    {
        QDir().mkpath(runtime_);
        QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir);
        env.insert("XDG_RUNTIME_DIR", runtime_);
        env.insert("PULSE_RUNTIME_PATH", runtime_);
        env.insert("PULSE_STATE_PATH", dir + "/state");
        env.remove("PULSE_SERVER");
        daemon_.setProcessEnvironment(env);
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        endWithParent(daemon_);
        daemon_.start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
                                     "--use-pid-file=no", "--system=false", "--log-target=stderr",
                                     "--load=module-null-sink sink_name=auto_null rate=22050 channels=1",
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_});
        if (!daemon_.waitForStarted(5000))
            return;
        // The socket appears once the server accepts clients.
        for (int i = 0; i < 200 && !QFile::exists(socket_); ++i) {
            if (daemon_.state() == QProcess::NotRunning)
                break;
            QThread::msleep(25);
        }
    }
    ~PrivateServer() { stop(); }
    void stop()
    {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    bool running() const { return daemon_.state() == QProcess::Running && QFile::exists(socket_); }
    QString address() const { return "unix:" + socket_; }
    QString log()
    {
        return daemon_.errorString() + "\n" + QString::fromLocal8Bit(daemon_.readAll());
    }

private:
    QString runtime_;
    QString socket_;
    QProcess daemon_;
};

}  // namespace

TEST(PulseVoice, SpeechComesOutOfARealServer)
{
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("parec").isEmpty())
        GTEST_SKIP() << "pulseaudio or parec not installed";
    const QString dir = testenv::makeDir("pulse");
    PrivateServer server(dir);
    ASSERT_TRUE(server.running()) << server.log().toStdString();

    QProcess recorder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", server.address());
    recorder.setProcessEnvironment(env);
    endWithParent(recorder);
    recorder.start("parec", {"--device=auto_null.monitor", "--format=s16le", "--rate=22050", "--channels=1",
                             "--latency-msec=20", "--raw"});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    // The monitor of an idle null sink yields silence; its first bytes show
    // that the recorder is connected.
    QByteArray raw;
    for (int i = 0; i < 100 && raw.isEmpty(); ++i) {
        recorder.waitForReadyRead(100);
        raw += recorder.readAllStandardOutput();
    }
    ASSERT_FALSE(raw.isEmpty()) << "parec recorded nothing";

    {
        ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
        ScopedEnv address("PULSE_SERVER", server.address());
        TSpVoice voice;
        EXPECT_EQ(voice.Speak("Guten Tag. Das ist ein Test.", 1), 1);
        EXPECT_TRUE(voice.WaitUntilDone(-1));
    }
    QThread::msleep(300);
    recorder.terminate();
    recorder.waitForFinished(5000);
    raw += recorder.readAllStandardOutput();
    std::vector<std::int16_t> samples(std::size_t(raw.size()) / 2);
    std::memcpy(samples.data(), raw.constData(), samples.size() * 2);

    // Count 20 ms windows that carry sound: the two sentences take about two
    // seconds, of which well over half is voiced.
    constexpr std::size_t window = 441;
    int loud = 0;
    for (std::size_t at = 0; at + window <= samples.size(); at += window)
        loud += speechtest::rms(samples, at, at + window) > 500.0;
    EXPECT_GT(loud, 40) << "recorded " << samples.size() << " samples, " << loud << " loud windows";
    EXPECT_LT(loud, 200);
}

TEST(PulseVoice, AServerThatGoesAwayIsReportedAndNothingHangs)
{
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
        GTEST_SKIP() << "pulseaudio not installed";
    PrivateServer server(testenv::makeDir("pulse-gone"));
    ASSERT_TRUE(server.running()) << server.log().toStdString();
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
    ScopedEnv address("PULSE_SERVER", server.address());
    TSpVoice voice;
    voice.Speak("Dieser Text ist lang genug, um noch zu laufen, wenn der Server verschwindet. "
                "Er hat auch einen zweiten Satz, der eine Weile dauert.",
                1);
    QTest::qWait(300);
    server.stop();
    EXPECT_THROW(voice.WaitUntilDone(-1), SpeechError);
    EXPECT_THROW(voice.Speak("Hallo.", 1), SpeechError);  // no server to connect to
}
