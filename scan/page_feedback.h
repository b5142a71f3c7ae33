// What the user hears about the page itself once it has been recognised: that it was turned,
// that it held no text, that its text runs into an edge of the scan. Free of widgets.
#pragma once

class CommandHost;
struct EngineSession;

#include <QList>
#include <QStringList>

// What the engine reported about one page.
struct PageReport {
    int rotation = 0;  // degrees clockwise the page was turned to be read
    int flags = 0;     // NSOCR_PAGE_* of nsocr.h
};

// The sentences for the recognised pages, in the order they are said; empty when there is
// nothing to say (also when no page was reported).
QStringList PageFeedback(const QList<PageReport>& pages);

// The sentence said when no page held any text.
QString NoTextSentence();

// Asks the engine about every recognised page and announces what the user should know. An
// engine without page facts says nothing. True when the user was told there is no text.
bool AnnouncePageFeedback(EngineSession& engine, CommandHost& host);
