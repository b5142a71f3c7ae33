#include "speech_dispatcher.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace testenv {

namespace {

// The generic module's command: $DATA is the text without its SSML, quoted by the module;
// $RATE is the server's rate (-100..100) / 100 * GenericRateMultiply + GenericRateAdd, in
// espeak-ng's words per minute; $VOICE is also written to the file %1, a line a message.
const char* const kGenericModule =
    "GenericExecuteSynth \"echo $VOICE >> %1; printf %s \\'$DATA\\' | espeak-ng -v $VOICE -s $RATE --stdin --stdout | paplay\"\n"
    "GenericCmdDependency \"espeak-ng\"\n"
    "GenericCmdDependency \"paplay\"\n"
    "GenericLanguage \"de\" \"de\" \"utf-8\"\n"
    "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
    "AddVoice \"de\" \"MALE1\" \"de\"\n"
    "AddVoice \"en\" \"MALE1\" \"en\"\n"
    "DefaultVoice \"de\"\n"
    "GenericRateAdd 175\n"
    "GenericRateMultiply 150\n"
    "GenericRateForceInteger 1\n";

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace

SpeechDispatcher::SpeechDispatcher(const QString& dir, const QString& pulseAddress, Module module)
    : socket_(dir + "/speechd.sock"), log_(dir + "/speech-dispatcher.log"), voices_(dir + "/voices.log")
{
    QDir().mkpath(dir + "/conf/modules");
    QDir().mkpath(dir + "/log");
    QDir().mkpath(dir + "/runtime");
    QFile::setPermissions(dir + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (module == Module::EspeakNg) {
        writeFile(dir + "/conf/speechd.conf", "AudioOutputMethod \"pulse\"\n"
                                              "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
                                              "DefaultModule \"espeak-ng\"\n"
                                              "LanguageDefaultModule \"de\" \"espeak-ng\"\n"
                                              "DefaultLanguage \"de\"\n");
        QFile::copy("/etc/speech-dispatcher/modules/espeak-ng.conf", dir + "/conf/modules/espeak-ng.conf");
    } else {
        writeFile(dir + "/conf/speechd.conf", "AudioOutputMethod \"pulse\"\n"
                                              "AddModule \"plain\" \"sd_generic\" \"plain.conf\"\n"
                                              "DefaultModule \"plain\"\n"
                                              "LanguageDefaultModule \"de\" \"plain\"\n"
                                              "DefaultLanguage \"de\"\n");
        writeFile(dir + "/conf/modules/plain.conf", QString::fromLatin1(kGenericModule).arg(voices_).toUtf8());
    }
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

QStringList SpeechDispatcher::voicesAsked() const
{
    QFile file(voices_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::string SpeechDispatcher::log() const
{
    QFile file(log_);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

}  // namespace testenv
