#include "Exporter.h"

#include "export_name.h"
#include "export_protocol.h"
#include "export_text.h"
#include "file_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

const QString kText = QStringLiteral(".txt");
const QString kAudio = QStringLiteral(".mp3");

std::string encodeBlocks(const QStringList& blocks, const QVector<int>& pages)
{
    std::vector<audiobook::Block> list;
    for (qsizetype i = 0; i < blocks.size(); ++i)
        list.push_back({i < pages.size() ? pages.at(i) : 1, blocks.at(i).toStdString()});
    return audiobook::EncodeBlocks(list);
}

}  // namespace

Exporter::Exporter(QObject* parent) : QObject(parent), progressTimer_(new QTimer(this))
{
    progressTimer_->setInterval(kProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] { emit progressDue(percent()); });
}

Exporter::~Exporter() { abort(); }

void Exporter::setProgressInterval(int ms) { progressTimer_->setInterval(ms); }

void Exporter::start(const ExportRequest& request)
{
    if (running())
        return;
    request_ = request;
    perMille_ = 0;
    if (const int error = EnsureFolder(request.folder))
        return emit failed(SaveErrorReason(error));
    int error = 0;
    textTemp_ = CreateTempFile(request.folder, kText, error);
    if (error == 0)
        audioTemp_ = CreateTempFile(request.folder, kAudio, error);
    if (error != 0) {
        removeTemporaries();
        return emit failed(SaveErrorReason(error));
    }
    state_ = State::WritingText;
    progressTimer_->start();
    // The text is written and synced off the GUI thread: a slow disk must not stall speech.
    auto result = std::make_shared<std::atomic<int>>(0);
    const int generation = ++generation_;
    const QString path = textTemp_;
    const QByteArray bytes = ExportText(request.blocks, request.pages).toUtf8();
    writer_.reset(QThread::create([result, path, bytes] { result->store(WriteDurably(path, bytes)); }));
    connect(writer_.get(), &QThread::finished, this, [this, result, generation] {
        if (generation == generation_)  // not the writer of an export that was aborted
            textWritten(result->load());
    });
    writer_->start();
}

void Exporter::textWritten(int error)
{
    if (state_ != State::WritingText)
        return;
    writer_.release()->deleteLater();  // its finished signal is being delivered right now
    if (error != 0)
        return fail(SaveErrorReason(error));
    // The name is chosen when the file is committed, so that a file that appeared in the
    // meantime is never replaced: a taken name is answered with the next number.
    const QString base = ExportBaseName(request_.when, request_.blocks);
    const int renamed = RenameToFreeName(textTemp_, request_.folder, base, {kText, kAudio}, kText, baseName_);
    if (renamed != 0)
        return fail(SaveErrorReason(renamed));
    textTemp_.clear();
    state_ = State::RenderingAudio;
    emit textSaved(baseName_ + kText);
    if (state_ == State::RenderingAudio)  // a slot may have aborted
        startHelper();
}

void Exporter::startHelper()
{
    helperLines_.clear();
    helperDone_ = false;
    helperErrno_ = 0;
    helperError_.clear();
    helper_ = std::make_unique<QProcess>();
    helper_->setProcessChannelMode(QProcess::SeparateChannels);
    helper_->setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--title"), baseName_};
    if (!request_.voice.isEmpty())
        arguments << QStringLiteral("--voice") << request_.voice;
    if (request_.wordsPerMinute > 0)
        arguments << QStringLiteral("--rate") << QString::number(request_.wordsPerMinute);
    arguments << audioTemp_;
    connect(helper_.get(), &QProcess::readyReadStandardOutput, this, [this] { helperOutput(); });
    connect(helper_.get(), &QProcess::finished, this, [this] { helperFinished(); });
    connect(helper_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("Das Programm für die Audiodatei wurde nicht gefunden."));
    });
    helper_->start(request_.helperProgram, arguments);
    if (state_ != State::RenderingAudio)
        return;
    const std::string input = encodeBlocks(request_.blocks, request_.pages);
    helper_->write(input.data(), qint64(input.size()));
    helper_->closeWriteChannel();
}

void Exporter::helperOutput()
{
    helperLines_ += helper_->readAllStandardOutput();
    qsizetype end;
    while ((end = helperLines_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(helperLines_.left(end));
        helperLines_.remove(0, end + 1);
        if (line.startsWith(QLatin1String("progress ")))
            perMille_ = qBound(0, line.mid(9).toInt(), 1000);
        else if (line == QLatin1String("done"))
            helperDone_ = true;
        else if (line.startsWith(QLatin1String("error "))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            helperErrno_ = parts.value(1).toInt();
            helperError_ = parts.mid(2).join(QLatin1Char(' '));
        }
    }
}

void Exporter::helperFinished()
{
    if (state_ != State::RenderingAudio)
        return;
    helperOutput();
    const bool ok = helperDone_ && helper_->exitStatus() == QProcess::NormalExit && helper_->exitCode() == 0;
    if (ok)
        return finishAudio();
    if (helperErrno_ != 0)
        return fail(SaveErrorReason(helperErrno_));
    if (helper_->exitStatus() != QProcess::NormalExit)
        return fail(QStringLiteral("Das Programm für die Audiodatei wurde unerwartet beendet."));
    fail(QStringLiteral("Die Sprachausgabe konnte die Audiodatei nicht erzeugen."));
}

void Exporter::finishAudio()
{
    QString name;
    const int renamed = RenameToFreeName(audioTemp_, request_.folder, baseName_, {kAudio}, kAudio, name);
    if (renamed != 0)
        return fail(SaveErrorReason(renamed));
    audioTemp_.clear();
    helper_.release()->deleteLater();  // its finished signal is being delivered right now
    progressTimer_->stop();
    state_ = State::Idle;
    perMille_ = 1000;
    emit audioSaved(name + kAudio);
}

void Exporter::fail(const QString& reason)
{
    if (state_ == State::Idle)
        return;
    abort();
    emit failed(reason);
}

void Exporter::abort()
{
    progressTimer_->stop();
    state_ = State::Idle;
    if (writer_) {
        writer_->wait();
        writer_.release()->deleteLater();
    }
    if (helper_) {
        helper_->disconnect(this);
        helper_->kill();
        helper_->waitForFinished(5000);
        helper_.release()->deleteLater();
    }
    removeTemporaries();
}

void Exporter::removeTemporaries()
{
    for (QString* temp : {&textTemp_, &audioTemp_}) {
        if (!temp->isEmpty())
            QFile::remove(*temp);
        temp->clear();
    }
}
