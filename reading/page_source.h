// Where a session's pages come from: an engine job that recognises a document's pages in any
// order (the page feed). Its pages reach the session through ReadingSession::takePage and its
// end through ReadingSession::sourceEnded.
#pragma once

#include <QString>

// How a source's job ended.
struct SourceEnd {
    bool failed = false;     // the job ended with an error
    bool cancelled = false;  // by the user: nothing is said
    QString failure;         // the sentence for a failure
};

class PageSource {
public:
    virtual ~PageSource() = default;
    // Starts on a document of `pages` pages, `first` (from 1) first; the end of a refused start.
    virtual SourceEnd begin(int pages, int first) = 0;
    // The reader went to this page: recognised next.
    virtual void prefer(int page) = 0;
    // Stops the job; nothing more is handed over.
    virtual void cancel() = 0;
    virtual bool running() const = 0;
    // Pages still to come.
    virtual int pendingCount() const = 0;
};
