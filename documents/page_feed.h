// Follows a recognition job in the engine and hands over its pages. An opened document's job:
// each page as soon as it is done, in whatever order (the reader's page first), telling which
// pages are still being recognised, asking the engine for a page next, cancelling the job. A
// scanned image's job (startScan): its progress while it runs, and at its successful end every
// page at once, in ascending order. It polls on the GUI thread: the engine's queries only take
// its lock for a moment.
#pragma once

#include "page_source.h"

#include <QObject>
#include <QStringList>
#include <QVector>

class QTimer;
class TNSOCR;

class PageFeed : public QObject, public PageSource {
    Q_OBJECT
public:
    PageFeed(TNSOCR& engine, int img, QObject* parent = nullptr);

    // Starts recognising the opened document of `pages` pages, `first` (from 1) first: 0, or
    // the engine's error.
    int start(int pages, int first = 1);
    // start() as the session asks for it: the end of a refused start.
    SourceEnd begin(int pages, int first) override;
    // The reader went to this page (from 1): recognised next, and the pages after it then.
    void prefer(int page) override;
    // Stops the job and waits (briefly) for its end; nothing more is handed over.
    void cancel() override;

    // Starts recognising the scanned image: 0, or the engine's error. The job is followed until
    // it ends, also when cancelled; its end is told by scanEnded, never by finished.
    int startScan();
    // Asks the engine to stop the scan's recognition; its end still comes by scanEnded.
    void cancelScan();
    bool scanning() const { return scanning_; }

    // An opened document's job runs (not a scan's).
    bool running() const override { return running_; }
    bool isPending(int page) const;
    int pendingCount() const override;

    // How often the engine is asked.
    static constexpr int kPollMs = 30;
    static constexpr int kScanPollMs = 100;

signals:
    // A page (from 1) is done: its blocks, lines joined, empty ones left out; `unreadable`: the
    // page could not be read.
    // `kinds[i]`: what blocks[i] is (BlockKind; its text's form, see reading/block_kind.h).
    void pageDone(int page, const QStringList& blocks, const QVector<int>& headings, bool unreadable,
                  const QVector<int>& kinds);
    // Every page is done (0), or the job failed with that error; not after cancel().
    void finished(int result);
    // The scan's recognition: how far it is (0 to 100), told when it changed.
    void progressChanged(int percent);
    // The scan's recognition ended with this result (0, or the engine's error); its pages, if
    // any, have been handed over by pageDone before.
    void scanEnded(int result);

public:
    // How a job's result reads to the session.
    static SourceEnd EndOf(int result);

private:
    void poll();
    void takeDonePages();
    bool takePage(int page);
    void pollScan();
    void takeScannedPages();

    TNSOCR& engine_;
    const int img_;
    QTimer* timer_;
    bool running_ = false;
    QVector<bool> pending_;  // by page - 1
    int pendingCount_ = 0;   // pages of pending_ still true
    int donesSeen_ = 0;      // the engine's done pages looked at so far, in the order done
    QTimer* scanTimer_;
    bool scanning_ = false;
    int progress_ = 0;  // the scan's progress last told
};
