#include "DaisyExporter.h"

#include "daisy_protocol.h"
#include "export_name.h"
#include "file_store.h"
#include "sentence_splitter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <cstdlib>

namespace {

// A new empty hidden folder in `parent`; empty with `error` set when none could be made.
QString createTempFolder(const QString& parent, int& error)
{
    QByteArray name = QFile::encodeName(parent + QStringLiteral("/.pagevox-XXXXXX"));
    if (!::mkdtemp(name.data())) {
        error = errno;
        return {};
    }
    error = 0;
    return QFile::decodeName(name);
}

// Enough tries to get past any number of books made in the same minute; a folder that
// keeps refusing every name fails instead of looping.
constexpr int kMaxRenameTries = 1000;

}  // namespace

std::vector<daisy::Sentence> BookSentences(const QStringList& blocks, const QVector<int>& pages,
                                           const QVector<int>& headings)
{
    std::vector<daisy::Sentence> sentences;
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const QString& block = blocks.at(b);
        for (const SentenceSpan& span : SplitSentences(block)) {
            daisy::Sentence s;
            s.text = block.mid(span.start, span.length).simplified().toStdString();
            s.page = qMax(1, pages.value(b, 1));
            s.block = int(b);
            s.heading = qBound(0, headings.value(b, 0), 3);
            if (!s.text.empty())
                sentences.push_back(std::move(s));
        }
    }
    return sentences;
}

DaisyExporter::DaisyExporter(QObject* parent) : QObject(parent), progressTimer_(new QTimer(this))
{
    progressTimer_->setInterval(Exporter::kProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] { emit progressDue(percent()); });
}

DaisyExporter::~DaisyExporter() { abort(); }

void DaisyExporter::setProgressInterval(int ms) { progressTimer_->setInterval(ms); }

void DaisyExporter::start(const ExportRequest& request)
{
    if (running())
        return;
    request_ = request;
    perMille_ = 0;
    helperLines_.clear();
    helperDone_ = false;
    helperErrno_ = 0;
    if (const int error = EnsureFolder(request.folder))
        return emit failed(SaveErrorReason(error));
    int error = 0;
    temp_ = createTempFolder(request.folder, error);
    if (error != 0)
        return emit failed(SaveErrorReason(error));

    // The book's title is the first words of the text; the folder's name adds date and time.
    const QString name = ExportBaseName(request.when, request.blocks);
    const QString words = name.mid(ExportBaseName(request.when, {}).size()).trimmed();
    const QString title = words.isEmpty() ? name : words;
    QStringList arguments{QStringLiteral("--daisy"),
                          QStringLiteral("--title"),
                          title,
                          QStringLiteral("--date"),
                          request.when.toString(QStringLiteral("yyyy-MM-dd")),
                          QStringLiteral("--identifier"),
                          QStringLiteral("pagevox-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    if (!request.voice.isEmpty())
        arguments << QStringLiteral("--voice") << request.voice;
    if (request.wordsPerMinute > 0)
        arguments << QStringLiteral("--rate") << QString::number(request.wordsPerMinute);
    arguments << temp_;

    helper_ = std::make_unique<QProcess>();
    helper_->setProcessChannelMode(QProcess::SeparateChannels);
    helper_->setStandardErrorFile(QProcess::nullDevice());
    connect(helper_.get(), &QProcess::readyReadStandardOutput, this, [this] { helperOutput(); });
    connect(helper_.get(), &QProcess::finished, this, [this] { helperFinished(); });
    connect(helper_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("Das Programm für die Audiodatei wurde nicht gefunden."));
    });
    progressTimer_->start();
    helper_->start(request.helperProgram, arguments);
    if (!running())
        return;
    const std::string input = daisy::EncodeSentences(BookSentences(request.blocks, request.pages, request.headings));
    helper_->write(input.data(), qint64(input.size()));
    helper_->closeWriteChannel();
}

void DaisyExporter::helperOutput()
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
        else if (line.startsWith(QLatin1String("error ")))
            helperErrno_ = line.section(QLatin1Char(' '), 1, 1).toInt();
    }
}

void DaisyExporter::helperFinished()
{
    if (!running())
        return;
    helperOutput();
    if (helperDone_ && helper_->exitStatus() == QProcess::NormalExit && helper_->exitCode() == 0)
        return finish();
    if (helperErrno_ != 0)
        return fail(SaveErrorReason(helperErrno_));
    if (helper_->exitStatus() != QProcess::NormalExit)
        return fail(QStringLiteral("Das Programm für die Audiodatei wurde unerwartet beendet."));
    fail(QStringLiteral("Die Sprachausgabe konnte die Audiodatei nicht erzeugen."));
}

// The name is chosen when the book is committed, so that a folder that appeared in the
// meantime is never replaced: a taken name is answered with the next number.
void DaisyExporter::finish()
{
    const QDir folder(request_.folder);
    const QString base = ExportBaseName(request_.when, request_.blocks);
    QString name;
    int renamed = EEXIST;
    for (int tries = 0; renamed == EEXIST && tries < kMaxRenameTries; ++tries) {
        name = FreeBaseName(request_.folder, base, {QString()});
        renamed = RenameNoReplace(temp_, folder.filePath(name));
    }
    if (renamed != 0)
        return fail(SaveErrorReason(renamed));
    temp_.clear();
    helper_.release()->deleteLater();  // its finished signal is being delivered right now
    progressTimer_->stop();
    perMille_ = 1000;
    emit saved(name);
}

void DaisyExporter::fail(const QString& reason)
{
    if (!running())
        return;
    abort();
    emit failed(reason);
}

void DaisyExporter::abort()
{
    progressTimer_->stop();
    if (helper_) {
        helper_->disconnect(this);
        helper_->kill();
        helper_->waitForFinished(5000);
        helper_.release()->deleteLater();
    }
    if (!temp_.isEmpty())
        QDir(temp_).removeRecursively();
    temp_.clear();
}
