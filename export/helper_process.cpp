#include "helper_process.h"

#include "Exporter.h"
#include "export_protocol.h"
#include "file_store.h"

#include <QProcess>

HelperProcess::HelperProcess(QObject* parent) : QObject(parent) {}

HelperProcess::~HelperProcess() { kill(); }

void HelperProcess::start(const ExportRequest& request, QStringList arguments, const QString& output,
                          const std::string& input)
{
    if (!request.voice.isEmpty())
        arguments << QStringLiteral("--voice") << request.voice;
    if (request.sections)
        arguments << QStringLiteral("--sections");
    if (request.wordsPerMinute > 0)
        arguments << QStringLiteral("--rate") << QString::number(request.wordsPerMinute);
    arguments << output;
    kill();
    lines_.clear();
    perMille_ = 0;
    done_ = false;
    errno_ = 0;
    over_ = false;
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_.get(), &QProcess::readyReadStandardOutput, this, [this] { readOutput(); });
    connect(process_.get(), &QProcess::finished, this, [this] { finished(); });
    connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && !over_) {
            over_ = true;
            emit failed(QStringLiteral("Das Programm für die Audiodatei wurde nicht gefunden."));
        }
    });
    process_->start(request.helperProgram, arguments);
    if (over_)
        return;
    process_->write(input.data(), qint64(input.size()));
    process_->closeWriteChannel();
}

void HelperProcess::kill()
{
    over_ = true;
    if (!process_)
        return;
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(5000);
    // A slot of this process' own signal may be what called kill().
    process_.release()->deleteLater();
}

void HelperProcess::readOutput()
{
    lines_ += process_->readAllStandardOutput();
    qsizetype end;
    while ((end = lines_.indexOf('\n')) >= 0) {
        const audiobook::Answer answer = audiobook::ParseAnswer(std::string_view(lines_.constData(), std::size_t(end)));
        lines_.remove(0, end + 1);
        switch (answer.kind) {
        case audiobook::Answer::Kind::Progress: perMille_ = answer.value; break;
        case audiobook::Answer::Kind::Done: done_ = true; break;
        case audiobook::Answer::Kind::Error: errno_ = answer.value; break;
        case audiobook::Answer::Kind::Unknown: break;
        }
    }
}

void HelperProcess::finished()
{
    if (over_)
        return;
    readOutput();
    over_ = true;
    const bool normal = process_->exitStatus() == QProcess::NormalExit;
    if (done_ && normal && process_->exitCode() == 0)
        return emit succeeded();
    if (errno_ != 0)
        return emit failed(SaveErrorReason(errno_));
    if (!normal)
        return emit failed(QStringLiteral("Das Programm für die Audiodatei wurde unerwartet beendet."));
    emit failed(QStringLiteral("Die Sprachausgabe konnte die Audiodatei nicht erzeugen."));
}
