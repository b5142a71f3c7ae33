#include "engine.h"

#include "document_source.h"
#include "image_io.h"
#include "nsocr.h"
#include "sane_scanner.h"

#include <atomic>

namespace nsocr {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kNoVersion = ~std::uint64_t{0};

// Handles are never reused, also across engine restarts, so a stale handle stays invalid.
std::atomic<int> g_nextHandle{1};

int newHandle()
{
    return g_nextHandle.fetch_add(1);
}

// The worker takes pages up to the protocol's limits (an 8-bit A3 page at 600 dpi fits).
bool fitsWorker(PIX* page)
{
    const auto w = static_cast<std::size_t>(pixGetWidth(page));
    const auto h = static_cast<std::size_t>(pixGetHeight(page));
    return w <= proto::kMaxSide && h <= proto::kMaxSide && w * h + proto::kPageFieldsSize <= proto::kMaxPayload;
}

}  // namespace

Engine::Engine(std::shared_ptr<WorkerPool> pool)
    : cfg_(newHandle()), ocr_(newHandle()), img_(newHandle()), pool_(std::move(pool))
{
}

std::unique_ptr<Engine> Engine::create(int workers, int& error)
{
    auto pool = std::make_shared<WorkerPool>(workers);
    error = pool->fill(60s);
    if (error != 0)
        return nullptr;
    return std::unique_ptr<Engine>(new Engine(std::move(pool)));
}

Engine::~Engine()
{
    if (running_)
        running_->cancel(true);
    if (jobThread_.joinable())
        jobThread_.join();
    pool_.reset();  // ends the workers
}

int Engine::addScanner(std::shared_ptr<SaneScanners> s)
{
    const int h = newHandle();
    scanners_.emplace(h, std::move(s));
    return h;
}

std::shared_ptr<SaneScanners> Engine::scanner(int handle) const
{
    auto it = scanners_.find(handle);
    return it == scanners_.end() ? nullptr : it->second;
}

std::shared_ptr<SaneScanners> Engine::removeScanner(int handle)
{
    auto it = scanners_.find(handle);
    if (it == scanners_.end())
        return nullptr;
    auto s = std::move(it->second);
    scanners_.erase(it);
    return s;
}

void Engine::unload()
{
    pages_.clear();
    document_.reset();
    pagesChanged();
    dropBlocks();
    blocksOf_ = job_;  // blocks of a job still running are dropped too
}

void Engine::openDocument(std::shared_ptr<DocumentSource> document)
{
    pages_.clear();
    document_ = std::move(document);
    pagesChanged();
    dropBlocks();
    blocksOf_ = job_;
}

std::string Engine::documentInfo(int what) const
{
    if (!document_)
        return {};
    return what == NSOCR_INFO_TITLE ? document_->title() : what == NSOCR_INFO_AUTHOR ? document_->author() : std::string();
}

int Engine::pageCount() const
{
    return document_ ? document_->pageCount() : static_cast<int>(pages_.size());
}

bool Engine::firstPageSize(int& width, int& height) const
{
    if (document_) {
        width = static_cast<int>(document_->page(0).width);
        height = static_cast<int>(document_->page(0).height);
        return true;
    }
    if (pages_.empty())
        return false;
    width = pixGetWidth(pages_.front().get());
    height = pixGetHeight(pages_.front().get());
    return true;
}

int Engine::pageHasText(int index) const
{
    if (index < 0 || index >= pageCount())
        return NSOCR_ERROR_INVALID_PARAMETER;
    return document_ ? document_->hasText(index) : 0;
}

bool Engine::hasPrintedPages() const
{
    return !document_ || document_->pageCount() == 0 || (document_->page(0).flags & proto::kPagePart) == 0;
}

void Engine::pagesChanged()
{
    if (!pages_.empty())
        document_.reset();  // pages were loaded or scanned in place of the document
    ++pagesVersion_;
    if (running_ && speculative_)
        running_->cancel(true);  // its pages are gone; nobody has seen it
}

int Engine::launch(std::shared_ptr<OcrJob>& job)
{
    if (document_) {
        startThread(std::make_shared<OcrJob>(document_));
        job = running_;
        return 0;
    }
    for (const auto& p : pages_)
        if (!fitsWorker(p.get()))
            return NSOCR_ERROR_PAGE_TOO_LARGE;
    Pages copies;
    for (const auto& p : pages_) {
        PixPtr g = greyCopy(p.get());
        if (!g)
            return NSOCR_ERROR_OUT_OF_MEMORY;
        copies.push_back(std::move(g));
    }
    startThread(std::make_shared<OcrJob>(std::move(copies)));
    job = running_;
    return 0;
}

void Engine::startThread(std::shared_ptr<OcrJob> job)
{
    if (jobThread_.joinable())
        jobThread_.join();
    running_ = std::move(job);
    jobThread_ = std::thread([j = running_, pool = pool_] { j->run(*pool); });
}

std::shared_ptr<OcrJob> Engine::beginFeed()
{
    if (running_ && !running_->finished())
        return nullptr;
    startThread(std::make_shared<OcrJob>(Pages{}, true));
    speculative_ = true;
    speculativeVersion_ = kNoVersion;  // nobody may take it over before the scan has ended
    return running_;
}

void Engine::feedSheet(OcrJob& feed, PIX* sheet) noexcept
{
    try {
        PixPtr grey = fitsWorker(sheet) ? greyCopy(sheet) : nullptr;
        if (!grey) {
            feed.cancel(true);  // recognised after the scan, which reports what is wrong
            return;
        }
        feed.addPage(std::move(grey));
    } catch (...) {
        feed.cancel(true);
    }
}

void Engine::endScan(bool ok, Pages pages, const std::shared_ptr<OcrJob>& feed)
{
    const bool feeding = feed && running_ == feed && speculative_;
    if (!ok) {
        if (feeding)
            feed->cancel(true);
        return;
    }
    pages_ = std::move(pages);
    document_.reset();  // the scan takes the place of an opened document
    ++pagesVersion_;
    if (feeding && feed->pageCount() == pages_.size() && !feed->cancelled()) {
        feed->close();
        speculativeVersion_ = pagesVersion_;
        return;
    }
    pagesChanged();  // drops an early job of other pages
    startEarly();
}

void Engine::startEarly()
{
    if (pages_.empty() || (running_ && !running_->finished()))
        return;
    std::shared_ptr<OcrJob> job;
    if (launch(job) == 0) {
        speculative_ = true;
        speculativeVersion_ = pagesVersion_;
    }
}

int Engine::startJob(std::shared_ptr<OcrJob>& job)
{
    if (running_ && speculative_) {
        const bool usable = speculativeVersion_ == pagesVersion_ &&
                            !(running_->finished() && running_->result() != 0);
        speculative_ = false;
        if (usable) {
            dropBlocks();
            blocksOf_.reset();
            job = job_ = running_;
            return 0;
        }
        running_->cancel(true);
        running_->wait();
    }
    if (running_ && !running_->finished())
        return NSOCR_ERROR_BUSY;
    if (pages_.empty() && !document_)
        return NSOCR_ERROR_NO_IMAGE;
    const int rc = launch(job);
    if (rc != 0)
        return rc;
    dropBlocks();
    blocksOf_.reset();
    job_ = job;
    return 0;
}

void Engine::dropBlocks()
{
    for (int h : blockHandles_) {
        blocks_.erase(h);
        blockPages_.erase(h);
    }
    blockHandles_.clear();
    facts_.clear();
}

void Engine::materialiseBlocks()
{
    if (!job_ || !job_->finished() || blocksOf_ == job_)
        return;
    blocksOf_ = job_;
    facts_ = job_->pageFacts();
    auto blocks = job_->blocks();
    const auto pages = job_->blockPages();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const int h = newHandle();
        blocks_.emplace(h, std::move(blocks[i]));
        blockPages_.emplace(h, i < pages.size() ? pages[i] : 0);
        blockHandles_.push_back(h);
    }
}

int Engine::blockCount()
{
    materialiseBlocks();
    return static_cast<int>(blockHandles_.size());
}

int Engine::block(int index, int& handle)
{
    materialiseBlocks();
    if (index < 0 || index >= static_cast<int>(blockHandles_.size()))
        return NSOCR_ERROR_INVALID_PARAMETER;
    handle = blockHandles_[static_cast<std::size_t>(index)];
    return 0;
}

int Engine::pageFacts(int index, proto::PageFactsMsg& facts)
{
    materialiseBlocks();
    if (index < 0 || index >= static_cast<int>(facts_.size()))
        return NSOCR_ERROR_INVALID_PARAMETER;
    facts = facts_[static_cast<std::size_t>(index)];
    return 0;
}

const Block* Engine::blockOf(int handle) const
{
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? nullptr : &it->second;
}

int Engine::blockPage(int handle) const
{
    auto it = blockPages_.find(handle);
    return it == blockPages_.end() ? NSOCR_ERROR_INVALID_HANDLE : it->second;
}

}  // namespace nsocr
