// Speech through a real PulseAudio server: a private server with a null sink,
// whose monitor is recorded while the voice speaks.
#include "TSpVoice.h"

#include "child_process.h"
#include "speech_test_util.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <cstring>

using speechtest::ChildProcess;
using speechtest::ScopedEnv;

namespace {

bool installed(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// A pulseaudio daemon of its own, in the foreground, with its runtime and
// state in a temporary directory. It leaves when stopped, and by itself
// 20 s after its last client (should the test process die).
class PrivateServer {
public:
    explicit PrivateServer(const QString& dir)
        : runtime_(dir + "/runtime"), socket_(dir + "/runtime/native"), log_(dir + "/pulseaudio.log")
    {
        QDir().mkpath(runtime_);
        QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const std::map<std::string, std::string> env = {
            {"HOME", dir.toStdString()},
            {"XDG_RUNTIME_DIR", runtime_.toStdString()},
            {"PULSE_RUNTIME_PATH", runtime_.toStdString()},
            {"PULSE_STATE_PATH", (dir + "/state").toStdString()},
            {"PULSE_SERVER", ""},
        };
        daemon_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"pulseaudio", "--daemonize=no", "--exit-idle-time=20", "--disallow-exit", "-n",
                                     "--use-pid-file=no", "--system=false", "--log-target=stderr",
                                     "--load=module-null-sink sink_name=auto_null rate=22050 channels=1",
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                         socket_.toStdString()},
            env, false, log_.toStdString());
        // The socket appears once the server accepts clients.
        for (int i = 0; i < 400 && daemon_->running() && !QFile::exists(socket_); ++i)
            QThread::msleep(25);
    }
    void stop() { daemon_->stop(); }
    bool running() const { return daemon_->running() && QFile::exists(socket_); }
    QString address() const { return "unix:" + socket_; }
    std::string log() const
    {
        QFile file(log_);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

private:
    QString runtime_;
    QString socket_;
    QString log_;
    std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace

TEST(PulseVoice, SpeechComesOutOfARealServer)
{
    if (!installed("pulseaudio") || !installed("parec"))
        GTEST_SKIP() << "pulseaudio or parec not installed";
    PrivateServer server(testenv::makeDir("pulse"));
    ASSERT_TRUE(server.running()) << server.log();

    ChildProcess recorder({"parec", "--device=auto_null.monitor", "--format=s16le", "--rate=22050", "--channels=1",
                           "--latency-msec=20", "--raw"},
                          {{"PULSE_SERVER", server.address().toStdString()}}, true);
    // The monitor of an idle null sink yields silence; its first bytes show
    // that the recorder is connected.
    for (int i = 0; i < 400 && recorder.output().empty() && recorder.running(); ++i)
        QThread::msleep(25);
    ASSERT_FALSE(recorder.output().empty()) << "parec recorded nothing";

    {
        ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
        ScopedEnv address("PULSE_SERVER", server.address());
        TSpVoice voice;
        EXPECT_EQ(voice.Speak("Guten Tag. Das ist ein Test.", 1), 1);
        EXPECT_TRUE(voice.WaitUntilDone(-1));
    }
    QThread::msleep(300);
    recorder.stop();
    const std::vector<char> raw = recorder.output();
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);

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
    if (!installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio not installed";
    PrivateServer server(testenv::makeDir("pulse-gone"));
    ASSERT_TRUE(server.running()) << server.log();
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
