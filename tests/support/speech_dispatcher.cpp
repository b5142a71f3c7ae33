#include "speech_dispatcher.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace testenv {

SpeechDispatcher::SpeechDispatcher(const QString& dir, const QString& pulseAddress)
    : socket_(dir + "/speechd.sock"), log_(dir + "/speech-dispatcher.log")
{
    QDir().mkpath(dir + "/conf/modules");
    QDir().mkpath(dir + "/log");
    QDir().mkpath(dir + "/runtime");
    QFile::setPermissions(dir + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile conf(dir + "/conf/speechd.conf");
    if (conf.open(QIODevice::WriteOnly))
        conf.write("AudioOutputMethod \"pulse\"\n"
                   "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
                   "DefaultModule \"espeak-ng\"\n"
                   "LanguageDefaultModule \"de\" \"espeak-ng\"\n"
                   "DefaultLanguage \"de\"\n");
    conf.close();
    QFile::copy("/etc/speech-dispatcher/modules/espeak-ng.conf", dir + "/conf/modules/espeak-ng.conf");
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir",
                                 (dir + "/conf").toStdString(), "--communication-method", "unix_socket",
                                 "--socket-path", socket_.toStdString(), "--log-dir", (dir + "/log").toStdString()},
        std::map<std::string, std::string>{{"HOME", dir.toStdString()},
                                           {"XDG_RUNTIME_DIR", (dir + "/runtime").toStdString()},
                                           {"PULSE_SERVER", pulseAddress.toStdString()},
                                           {"SPEECHD_ADDRESS", ""}},
        false, log_.toStdString());
    for (int i = 0; i < 400 && daemon_->running() && !QFile::exists(socket_); ++i)
        QThread::msleep(25);
}

SpeechDispatcher::~SpeechDispatcher() { stop(); }

bool SpeechDispatcher::running() { return daemon_->running() && QFile::exists(socket_); }

void SpeechDispatcher::stop() { daemon_->stop(); }

std::string SpeechDispatcher::log() const
{
    QFile file(log_);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

}  // namespace testenv
