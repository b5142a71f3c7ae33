// Saves a recognised text in the background: first as a UTF-8 text file, then as an MP3
// audio book rendered by the helper program bin/pagevox-export in a process of its own.
// Both files are written under hidden temporary names and renamed when complete; no
// existing file is ever replaced. Lives on the GUI thread; its signals arrive there.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class HelperProcess;
class QThread;
class QTimer;

// A block's sentences as the reader counts them, where they are not found in its text anew (a
// table reads a sentence a row, whatever full stops its cells hold): their places in the text,
// and for a table's rows the row's cells as printed (empty for a sentence that reads no row),
// the header row marked.
struct BlockSentences {
    QVector<QPair<qsizetype, qsizetype>> spans;  // start, length
    QVector<QStringList> cells;
    QVector<bool> header;
};

struct ExportRequest {
    QStringList blocks;     // as read aloud
    QStringList printed;    // as printed, for the text file (a table's cells parted by TAB); empty:
                            // as read aloud
    QVector<int> pages;     // 1-based page of each block
    bool sections = false;  // the pages are a file's sections, not printed pages
    QVector<int> headings;  // heading level of each block, 0 for text (the DAISY book's sections)
    QVector<BlockSentences> structure;  // per block; missing or empty: its sentences found anew
    QString folder;         // created when missing
    QString helperProgram;  // path of pagevox-export
    QString voice;          // espeak-ng voice identifier; empty: German
    int wordsPerMinute = 0; // 0: espeak-ng's normal rate
    QDateTime when;         // names the files
};

class Exporter : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgressIntervalMs = 10000;

    explicit Exporter(QObject* parent = nullptr);
    ~Exporter() override;

    bool running() const { return state_ != State::Idle; }
    // How often progressDue comes (kProgressIntervalMs unless changed).
    void setProgressInterval(int ms);
    // Share of the work done, 0 to 100; 100 only once the audio file is complete (the
    // helper's last block is not yet a finished, synced and renamed file).
    int percent() const;

    // Starts an export; does nothing while one runs. Failures are reported by `failed`,
    // possibly before start returns.
    void start(const ExportRequest& request);
    // Ends a running export at once: the helper is killed, the unfinished files removed.
    // No signal follows.
    void abort();

signals:
    void textSaved(const QString& fileName);
    void audioSaved(const QString& fileName);
    // What could not be saved, in the user's words (see SaveErrorReason); the export ends.
    void failed(const QString& reason);
    // Every kProgressIntervalMs while the export runs.
    void progressDue(int percent);

private:
    enum class State { Idle, WritingText, RenderingAudio };

    void textWritten(int error);
    void startHelper();
    void fail(const QString& reason);
    void finishAudio();
    void removeTemporaries();

    ExportRequest request_;
    State state_ = State::Idle;
    QString baseName_;
    QString textTemp_;
    QString audioTemp_;
    int perMille_ = 0;
    int generation_ = 0;
    std::unique_ptr<QThread> writer_;
    HelperProcess* helper_ = nullptr;
    QTimer* progressTimer_ = nullptr;
};
