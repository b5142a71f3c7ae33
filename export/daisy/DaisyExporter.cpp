#include "DaisyExporter.h"

#include "daisy_protocol.h"
#include "export_name.h"
#include "file_store.h"
#include "helper_process.h"
#include "sentence_splitter.h"

#include <QDir>
#include <QFile>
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

}  // namespace

std::vector<daisy::Sentence> BookSentences(const QStringList& blocks, const QVector<int>& pages,
                                           const QVector<int>& headings, const QVector<BlockSentences>& structure)
{
    std::vector<daisy::Sentence> sentences;
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const QString& block = blocks.at(b);
        const BlockSentences given = structure.value(b);
        QVector<QPair<qsizetype, qsizetype>> spans = given.spans;
        if (spans.isEmpty())
            for (const SentenceSpan& span : SplitSentences(block))
                spans.append({span.start, span.length});
        for (qsizetype k = 0; k < spans.size(); ++k) {
            daisy::Sentence s;
            s.text = block.mid(spans.at(k).first, spans.at(k).second).simplified().toStdString();
            s.page = qMax(1, pages.value(b, 1));
            s.block = int(b);
            s.heading = qBound(0, headings.value(b, 0), 3);
            for (const QString& cell : given.cells.value(k))
                s.cells.push_back(cell.simplified().toStdString());
            s.headerRow = given.header.value(k, false);
            if (!s.text.empty())
                sentences.push_back(std::move(s));
        }
    }
    return sentences;
}

DaisyExporter::DaisyExporter(QObject* parent)
    : QObject(parent), helper_(new HelperProcess(this)), progressTimer_(new QTimer(this))
{
    connect(helper_, &HelperProcess::succeeded, this, [this] { finish(); });
    connect(helper_, &HelperProcess::failed, this, [this](const QString& reason) { fail(reason); });
    progressTimer_->setInterval(Exporter::kProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] { emit progressDue(percent()); });
}

DaisyExporter::~DaisyExporter() { abort(); }

void DaisyExporter::setProgressInterval(int ms) { progressTimer_->setInterval(ms); }

int DaisyExporter::percent() const
{
    if (running())
        return qMin(99, helper_->perMille() / 10);
    return saved_ ? 100 : 0;
}

void DaisyExporter::start(const ExportRequest& request)
{
    if (running())
        return;
    request_ = request;
    saved_ = false;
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
    running_ = true;
    progressTimer_->start();
    helper_->start(request, arguments, temp_,
                   daisy::EncodeSentences(BookSentences(request.blocks, request.pages, request.headings, request.structure)));
}

// The name is chosen when the book is committed, so that a folder that appeared in the
// meantime is never replaced: a taken name is answered with the next number.
void DaisyExporter::finish()
{
    if (!running())
        return;
    QString name;
    const QString base = ExportBaseName(request_.when, request_.blocks);
    const int renamed = RenameToFreeName(temp_, request_.folder, base, {QString()}, QString(), name);
    if (renamed != 0)
        return fail(SaveErrorReason(renamed));
    temp_.clear();
    helper_->kill();
    progressTimer_->stop();
    running_ = false;
    saved_ = true;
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
    running_ = false;
    helper_->kill();
    if (!temp_.isEmpty())
        QDir(temp_).removeRecursively();
    temp_.clear();
}
