// Saves a recognised text as a DAISY 2.02 talking book in the background: the helper
// program bin/pagevox-export renders it into a hidden temporary folder beside the books,
// which is renamed to the book's name only once complete; no existing file or folder is
// ever replaced. Lives on the GUI thread; its signals arrive there.
#pragma once

#include "Exporter.h"
#include "daisy_book.h"

#include <QObject>
#include <QString>

class HelperProcess;
class QTimer;

// The sentences of the blocks, as the reader counts them (text/sentence_splitter.h), each
// with its paragraph and page; headings[i], where given, is block i's heading level (0: none).
// structure[i], where given with spans, names block i's sentences and a table's rows instead.
std::vector<daisy::Sentence> BookSentences(const QStringList& blocks, const QVector<int>& pages,
                                           const QVector<int>& headings = {},
                                           const QVector<BlockSentences>& structure = {});

class DaisyExporter : public QObject {
    Q_OBJECT
public:
    explicit DaisyExporter(QObject* parent = nullptr);
    ~DaisyExporter() override;

    bool running() const { return running_; }
    void setProgressInterval(int ms);
    // Share of the work done, 0 to 100; 100 only once the book's folder has its name.
    int percent() const;

    // Starts an export into request.folder; does nothing while one runs. Failures are
    // reported by `failed`, possibly before start returns.
    void start(const ExportRequest& request);
    // Ends a running export at once: the helper is killed, the unfinished folder removed.
    // No signal follows.
    void abort();

signals:
    // The book is complete under this folder name.
    void saved(const QString& name);
    // What could not be saved, in the user's words (see SaveErrorReason); the export ends.
    void failed(const QString& reason);
    void progressDue(int percent);

private:
    void finish();
    void fail(const QString& reason);

    ExportRequest request_;
    QString temp_;
    bool running_ = false;
    bool saved_ = false;  // the last export ended with its book saved
    HelperProcess* helper_ = nullptr;
    QTimer* progressTimer_ = nullptr;
};
