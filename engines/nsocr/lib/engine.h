// The engine behind the C ABI: its handles (configuration, OCR, the one image, scanners,
// blocks), the pool of kept recognition workers and the current recognition job. Not
// thread-safe by itself: the ABI layer holds one mutex around every call and releases it only around the
// long waits (scanning, a synchronous job), for which it takes shared references first.
#pragma once

#include "ocr_job.h"
#include "page.h"
#include "worker_pool.h"

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nsocr {

class DocumentSource;
class SaneScanners;

class Engine {
public:
    // Starts `workers` workers and waits for their data: nullptr and `error` set on failure.
    static std::unique_ptr<Engine> create(int workers, int& error);
    ~Engine();  // stops a running job at once, ends the worker, releases everything

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    int cfg() const { return cfg_; }
    int ocr() const { return ocr_; }
    int img() const { return img_; }

    // Scanners
    int addScanner(std::shared_ptr<SaneScanners> s);
    std::shared_ptr<SaneScanners> scanner(int handle) const;
    std::shared_ptr<SaneScanners> removeScanner(int handle);

    // The image. Whoever changes the pages calls pagesChanged().
    Pages& pages() { return pages_; }
    void pagesChanged();
    void unload();
    // An opened document in place of the pages (and of an earlier document).
    void openDocument(std::shared_ptr<DocumentSource> document);
    // What the image holds, pages or a document: the page count, the first page's size
    // (false when there is none), whether a page carries a text layer (an error when the
    // index is out of range).
    int pageCount() const;
    bool firstPageSize(int& width, int& height) const;
    int pageHasText(int index) const;
    // False for a document whose pages are sections of a file without printed pages.
    bool hasPrintedPages() const;
    // What the opened document's file names (NSOCR_INFO_*): empty for pages, or where it names none.
    std::string documentInfo(int what) const;

    // Workers for the next job (the pool grows or shrinks at once).
    void setWorkerCount(int count) { pool_->resize(count); }

    // Recognition. startJob: 0 and `job` set, or an error. job(): the job queries answer for.
    int startJob(std::shared_ptr<OcrJob>& job);
    std::shared_ptr<OcrJob> job() const { return job_; }

    // Begins recognising freshly scanned pages before anyone asks, unseen: startJob takes
    // that job over if the pages are still the same, and any change of pages drops it.
    void startEarly();

    // Recognition while a feeder scans: beginFeed opens such an early job before the scan
    // (nullptr when another job runs), feedSheet hands it each sheet as it is read (on the
    // scanner's thread, without the engine), and endScan puts the scanned pages in the image
    // and keeps the job as their early job, or drops it when the scan failed (`ok` false).
    std::shared_ptr<OcrJob> beginFeed();
    static void feedSheet(OcrJob& feed, PIX* sheet) noexcept;
    void endScan(bool ok, Pages pages, const std::shared_ptr<OcrJob>& feed);

    // Blocks of the last job that succeeded.
    int blockCount();
    int block(int index, int& handle);
    const Block* blockOf(int handle) const;  // nullptr for an unknown handle
    // Facts of page `index` of the job whose blocks these are; NSOCR_ERROR_INVALID_PARAMETER
    // for a page without them.
    int pageFacts(int index, proto::PageFactsMsg& facts);
    int blockPage(int handle) const;  // an error for an unknown handle

private:
    explicit Engine(std::shared_ptr<WorkerPool> pool);
    int launch(std::shared_ptr<OcrJob>& job);
    void startThread(std::shared_ptr<OcrJob> job);
    void dropBlocks();
    void materialiseBlocks();

    const int cfg_, ocr_, img_;
    Pages pages_;
    std::shared_ptr<DocumentSource> document_;  // set only while pages_ is empty
    std::map<int, std::shared_ptr<SaneScanners>> scanners_;

    std::shared_ptr<WorkerPool> pool_;
    std::shared_ptr<OcrJob> job_;      // the job Img_OCR queries answer for
    std::shared_ptr<OcrJob> running_;  // the job jobThread_ runs: job_, or one started early
    bool speculative_ = false;         // running_ was started early and not yet taken over
    std::uint64_t pagesVersion_ = 0;
    std::uint64_t speculativeVersion_ = 0;
    std::thread jobThread_;

    std::shared_ptr<OcrJob> blocksOf_;  // the job whose blocks have handles (or were dropped)
    std::vector<int> blockHandles_;
    std::map<int, Block> blocks_;
    std::vector<proto::PageFactsMsg> facts_;  // of the same job as the blocks
    std::map<int, int> blockPages_;
};

}  // namespace nsocr
