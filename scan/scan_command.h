// Scan and recognition (Ctrl+N): scan with the stored scanner, recognise behind the wait
// dialog while the page feed hands the pages to the reading, then read the page or announce
// its blocks.
#pragma once

#include <functional>

class CommandHost;
struct EngineSession;
class PageFeed;
class ReadingSession;

class ScanCommand {
public:
    // The scan's pages reach the session through the feed. readBlock: the block reader reads
    // entry n of the block list (0: the whole text), as digits and Enter do.
    ScanCommand(CommandHost& host, EngineSession& engine, PageFeed& feed, ReadingSession& session,
                std::function<void(int n)> readBlock);

    // A document being recognised goes on until a page has been scanned in its place.
    void ScanPage();

private:
    void RecognizePage();
    void RecognizeAndRead();

    CommandHost& host_;
    EngineSession& engine_;
    PageFeed& feed_;
    ReadingSession& session_;
    std::function<void(int n)> readBlock_;
};
