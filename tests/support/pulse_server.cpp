#include "pulse_server.h"

#include "test_audio.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cstring>

namespace testenv {

bool installed(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

PulseServer::PulseServer(const QString& dir, const std::vector<std::string>& extraModules)
    : runtime_(dir + "/runtime"), socket_(dir + "/runtime/native"), log_(dir + "/pulseaudio.log")
{
    QDir().mkpath(runtime_);
    QFile::remove(socket_);  // a killed server's socket; the new one appears when it listens
    QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::map<std::string, std::string> env = {
        {"HOME", dir.toStdString()},
        {"XDG_RUNTIME_DIR", runtime_.toStdString()},
        {"PULSE_RUNTIME_PATH", runtime_.toStdString()},
        {"PULSE_STATE_PATH", (dir + "/state").toStdString()},
        {"PULSE_SERVER", ""},
    };
    std::vector<std::string> argv{"pulseaudio", "--daemonize=no", "--exit-idle-time=20", "--disallow-exit", "-n",
                                  "--use-pid-file=no", "--system=false", "--log-target=stderr",
                                  "--load=module-null-sink sink_name=auto_null rate=22050 channels=1",
                                  "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_.toStdString()};
    for (const std::string& module : extraModules)
        argv.push_back("--load=" + module);
    daemon_ = std::make_unique<ChildProcess>(argv, env, false, log_.toStdString());
    // The socket appears once the server accepts clients.
    for (int i = 0; i < 400 && daemon_->running() && !QFile::exists(socket_); ++i)
        QThread::msleep(25);
}

void PulseServer::stop() { daemon_->stop(); }

void PulseServer::kill() { daemon_->kill(); }

bool PulseServer::running() const { return daemon_->running() && QFile::exists(socket_); }

std::string PulseServer::log() const
{
    QFile file(log_);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

PulseRecorder::PulseRecorder(const PulseServer& server, const std::string& device)
    : parec_({"parec", "--device=" + device, "--format=s16le", "--rate=22050", "--channels=1",
              "--latency-msec=20", "--raw"},
             {{"PULSE_SERVER", server.address().toStdString()}}, true)
{
}

bool PulseRecorder::waitConnected()
{
    for (int i = 0; i < 400 && parec_.output().empty() && parec_.running(); ++i)
        QThread::msleep(25);
    return !parec_.output().empty();
}

std::size_t PulseRecorder::recorded() { return parec_.output().size() / 2; }

std::vector<std::int16_t> PulseRecorder::stop()
{
    parec_.stop();
    const std::vector<char> raw = parec_.output();
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

int loudWindows(const std::vector<std::int16_t>& samples, int rate, double threshold)
{
    const std::size_t window = static_cast<std::size_t>(rate / 50);
    int loud = 0;
    for (std::size_t at = 0; at + window <= samples.size(); at += window)
        loud += rms(samples, at, at + window) > threshold;
    return loud;
}

}  // namespace testenv
