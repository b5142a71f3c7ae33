#include "Exporter.h"

#include "export_name.h"
#include "export_protocol.h"
#include "export_text.h"
#include "file_store.h"
#include "helper_process.h"

#include <QDir>
#include <QFile>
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

Exporter::Exporter(QObject* parent)
    : QObject(parent), helper_(new HelperProcess(this)), progressTimer_(new QTimer(this))
{
    connect(helper_, &HelperProcess::succeeded, this, [this] {
        if (state_ == State::RenderingAudio)
            finishAudio();
    });
    connect(helper_, &HelperProcess::failed, this, [this](const QString& reason) { fail(reason); });
    progressTimer_->setInterval(kProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] { emit progressDue(percent()); });
}

Exporter::~Exporter() { abort(); }

void Exporter::setProgressInterval(int ms) { progressTimer_->setInterval(ms); }

int Exporter::percent() const
{
    if (state_ == State::RenderingAudio)
        return qMin(99, helper_->perMille() / 10);
    return running() ? 0 : perMille_ / 10;
}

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
    const QByteArray bytes =
        ExportText(request.printed.isEmpty() ? request.blocks : request.printed, request.pages).toUtf8();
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
    helper_->start(request_, {QStringLiteral("--title"), baseName_}, audioTemp_,
                   encodeBlocks(request_.blocks, request_.pages));
}

void Exporter::finishAudio()
{
    QString name;
    const int renamed = RenameToFreeName(audioTemp_, request_.folder, baseName_, {kAudio}, kAudio, name);
    if (renamed != 0)
        return fail(SaveErrorReason(renamed));
    audioTemp_.clear();
    helper_->kill();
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
    helper_->kill();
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
