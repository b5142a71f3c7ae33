// Scan and recognition (Ctrl+N): scan with the stored scanner, recognise behind the wait
// dialog while the page feed hands the pages to the reading, then read the page or announce
// its blocks.
#pragma once

#include <functional>

class CommandHost;
struct EngineSession;
class PageFeed;

// What the scan needs of the reading. The scan's pages themselves reach it through the feed.
struct ScanReading {
    std::function<bool()> recognising;       // a document is being recognised
    std::function<void()> stopRecognition;   // ends that recognition: a new text is there
    std::function<void(int pages)> newScan;  // a new, empty document for a scan of that many pages, shown
    std::function<int()> blockCount;         // the entries of the block list
    std::function<void(int n)> readBlock;    // reads entry n of the block list (0: the whole text)
};

class ScanCommand {
public:
    ScanCommand(CommandHost& host, EngineSession& engine, PageFeed& feed, ScanReading reading);

    // A document being recognised goes on until a page has been scanned in its place.
    void ScanPage();

private:
    void RecognizePage();
    void RecognizeAndRead();

    CommandHost& host_;
    EngineSession& engine_;
    PageFeed& feed_;
    ScanReading reading_;
};
