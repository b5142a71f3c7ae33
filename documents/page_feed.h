// Follows the recognition of an opened document in the engine: hands over each page as soon as
// it is done, in whatever order (the reader's page first), tells which pages are still being
// recognised, asks the engine for a page next, and cancels the job. It polls on the GUI thread:
// the engine's page queries only take its lock for a moment.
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

    bool running() const override { return running_; }
    bool isPending(int page) const;
    int pendingCount() const override;

    // How often the engine is asked.
    static constexpr int kPollMs = 30;

signals:
    // A page (from 1) is done: its blocks, lines joined, empty ones left out; `unreadable`: the
    // page could not be read.
    void pageDone(int page, const QStringList& blocks, const QVector<int>& headings, bool unreadable);
    // Every page is done (0), or the job failed with that error; not after cancel().
    void finished(int result);

public:
    // How a job's result reads to the session.
    static SourceEnd EndOf(int result);

private:
    void poll();
    bool takePage(int page);

    TNSOCR& engine_;
    const int img_;
    QTimer* timer_;
    bool running_ = false;
    QVector<bool> pending_;  // by page - 1
};
