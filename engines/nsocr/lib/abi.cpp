// The exported C functions. Each takes the engine mutex, checks its handles and arguments,
// and turns every C++ exception into an error result. Calls that wait long (device discovery,
// scanning, a synchronous recognition) release the mutex while they wait.
#include "document_source.h"
#include "engine.h"
#include "image_io.h"
#include "nsocr.h"
#include "sane_scanner.h"
#include "text.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace {

using nsocr::Engine;

// Serialises every exported call's access to g_engine and g_workerCount. Calls that wait long copy
// what they need while holding it, release it, and wait afterwards.
std::mutex g_mutex;
// Created lazily by the first Engine_InitializeAdvanced and moved out by Engine_Uninitialize, so a
// null pointer here means every engine call answers NSOCR_ERROR_NOT_INITIALIZED.
std::unique_ptr<Engine> g_engine;  // guarded by g_mutex
// Kept apart from the engine so that a count set before initialisation still applies when
// Engine_InitializeAdvanced creates the engine later.
int g_workerCount = 0;             // guarded by g_mutex; 0: nsocr::defaultWorkerCount()

// Turns a requested count into the count used: 0 selects nsocr::defaultWorkerCount(), and anything
// else is capped at the core count. For example, 64 requested on a machine reporting 8 cores gives
// 8. Negative counts are rejected by Engine_SetWorkerCount before they reach this.
int workerCount(int requested)
{
    return requested == 0 ? nsocr::defaultWorkerCount() : std::min(requested, nsocr::coreCount());
}

// Wraps each exported body so no exception crosses the C boundary: std::bad_alloc becomes
// NSOCR_ERROR_OUT_OF_MEMORY and any other exception becomes NSOCR_ERROR_INTERNAL.
template <class F>
int guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return NSOCR_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return NSOCR_ERROR_INTERNAL;
    }
}

// Runs f(engine) under the mutex; NSOCR_ERROR_NOT_INITIALIZED without an engine.
template <class F>
int withEngine(F&& f) noexcept
{
    return guarded([&] {
        // The lock is taken inside guarded, so an exception thrown by f unwinds the lock_guard and
        // releases the mutex before it is converted into an error code.
        std::lock_guard lock(g_mutex);
        if (!g_engine)
            return NSOCR_ERROR_NOT_INITIALIZED;
        return f(*g_engine);
    });
}

// As withEngine, for functions on the image object.
template <class F>
int withImage(int img, F&& f) noexcept
{
    // The engine owns a single image object, so any handle other than e.img() is rejected before f
    // runs.
    return withEngine([&](Engine& e) {
        if (img != e.img())
            return NSOCR_ERROR_INVALID_HANDLE;
        return f(e);
    });
}

// Serves the Img_OCR flags that are not a start. Exactly one of the three query flags is accepted,
// never a combination. A result or a progress value is returned as the call's own int, and a
// cancel answers 0.
int imgOcrQuery(Engine& e, int flags)
{
    if (flags != NSOCR_OCR_RESULT && flags != NSOCR_OCR_PROGRESS && flags != NSOCR_OCR_CANCEL)
        return NSOCR_ERROR_INVALID_PARAMETER;
    auto job = e.job();
    if (!job)
        return NSOCR_ERROR_NO_JOB;
    if (flags == NSOCR_OCR_RESULT)
        return job->result();
    if (flags == NSOCR_OCR_PROGRESS)
        return job->progress();
    job->cancel();
    return 0;
}

// Runs f(job) for the current job and a page index within its pages.
template <class F>
int withJobPage(int img, int page, F&& f) noexcept
{
    return withImage(img, [&](Engine& e) {
        const auto job = e.job();
        if (!job)
            return NSOCR_ERROR_NO_JOB;
        // Negative pages are rejected before the cast to size_t, where they would wrap to a huge
        // index. The upper bound is knownPages(), which is the job's current page count.
        if (page < 0 || static_cast<std::size_t>(page) >= job->knownPages())
            return NSOCR_ERROR_INVALID_PARAMETER;
        return f(*job, static_cast<std::size_t>(page));
    });
}

// Runs f(blocks, facts) on the result of a page of the current job; `pending` while the page
// is not done.
template <class F>
int withPageResult(int img, int page, int pending, F&& f) noexcept
{
    // The value returned while a page is unfinished is chosen by the caller. Img_GetPageState
    // passes NSOCR_PAGE_PENDING as a state; the block functions pass NSOCR_ERROR_PENDING as an
    // error.
    return withJobPage(img, page, [&](nsocr::OcrJob& job, std::size_t index) {
        std::vector<nsocr::Block> blocks;
        nsocr::proto::PageFactsMsg facts;
        if (!job.pageResult(index, blocks, facts))
            return pending;
        return f(blocks, facts);
    });
}

// Runs f(block) on block `block` of a page of the current job, as withPageResult.
template <class F>
int withPageBlock(int img, int page, int block, F&& f) noexcept
{
    return withPageResult(img, page, NSOCR_ERROR_PENDING,
                          [&](const std::vector<nsocr::Block>& blocks, const nsocr::proto::PageFactsMsg&) {
                              // A block index is only checked once the page is done. Until then,
                              // any index yields NSOCR_ERROR_PENDING rather than
                              // NSOCR_ERROR_INVALID_PARAMETER.
                              if (block < 0 || static_cast<std::size_t>(block) >= blocks.size())
                                  return NSOCR_ERROR_INVALID_PARAMETER;
                              return f(blocks[static_cast<std::size_t>(block)]);
                          });
}

}  // namespace

extern "C" {

// Repeat calls reuse the existing engine and hand back the same three handles. When Engine::create
// fails, its error is returned and g_engine stays null, so a later call tries again.
NSOCR_API int Engine_InitializeAdvanced(int* CfgObj, int* OcrObj, int* ImgObj)
{
    return guarded([&] {
        if (!CfgObj || !OcrObj || !ImgObj)
            return NSOCR_ERROR_INVALID_PARAMETER;
        std::lock_guard lock(g_mutex);
        if (!g_engine) {
            int error = 0;
            g_engine = Engine::create(workerCount(g_workerCount), error);
            if (!g_engine)
                return error;
        }
        *CfgObj = g_engine->cfg();
        *OcrObj = g_engine->ocr();
        *ImgObj = g_engine->img();
        return 0;
    });
}

NSOCR_API int Engine_Uninitialize(void)
{
    return guarded([] {
        std::unique_ptr<Engine> engine;
        {
            std::lock_guard lock(g_mutex);
            if (!g_engine)
                return NSOCR_ERROR_NOT_INITIALIZED;
            // Moving the engine out while holding the lock makes every concurrent call see
            // NSOCR_ERROR_NOT_INITIALIZED from this point on.
            engine = std::move(g_engine);
        }
        engine.reset();  // outside the mutex: it waits for the job thread and the worker
        return 0;
    });
}

// Each call adds a new SaneScanners object and returns the handle that addScanner assigned. Only
// the engine's own configuration handle is accepted.
NSOCR_API int Scan_Create(int CfgObj, int* ScanObj)
{
    if (!ScanObj)
        return NSOCR_ERROR_INVALID_PARAMETER;
    return withEngine([&](Engine& e) {
        if (CfgObj != e.cfg())
            return NSOCR_ERROR_INVALID_HANDLE;
        *ScanObj = e.addScanner(std::make_shared<nsocr::SaneScanners>());
        return 0;
    });
}

NSOCR_API int Scan_Destroy(int ScanObj)
{
    // The removed scanner is carried out of the locked lambda so that the last reference held here
    // is dropped only after the mutex is free.
    std::shared_ptr<nsocr::SaneScanners> gone;
    const int rc = withEngine([&](Engine& e) {
        gone = e.removeScanner(ScanObj);
        return gone ? 0 : NSOCR_ERROR_INVALID_HANDLE;
    });
    // A second guarded wraps the reset because the scanner's destructor runs here, outside
    // withEngine's exception conversion.
    return guarded([&] {
        gone.reset();  // outside the mutex: SANE shuts down on its own thread
        return rc;
    });
}

NSOCR_API int Scan_Enumerate(int ScanObj, char16_t* ScannerNames, int MaxLen, int Flags)
{
    // Only a shared_ptr copy is taken under the mutex. It keeps the scanner alive through the slow
    // open and enumerate, even if Scan_Destroy removes the handle meanwhile.
    std::shared_ptr<nsocr::SaneScanners> scanner;
    const int rc = withEngine([&](Engine& e) {
        scanner = e.scanner(ScanObj);
        return scanner ? 0 : NSOCR_ERROR_INVALID_HANDLE;
    });
    if (rc != 0)
        return rc;
    return guarded([&] {
        // Only NSOCR_SCAN_OPEN and the low byte may be set. The low byte is an argument to open
        // and counts only together with NSOCR_SCAN_OPEN. For example, NSOCR_SCAN_OPEN|2 opens with
        // 2, while a plain 2 is rejected below.
        if ((Flags & ~(NSOCR_SCAN_OPEN | 0xFF)) != 0 || (ScannerNames && MaxLen < 0))
            return NSOCR_ERROR_INVALID_PARAMETER;
        // The buffer is emptied first so that a caller checking it after any later error finds an
        // empty string.
        if (ScannerNames && MaxLen > 0)
            ScannerNames[0] = 0;
        if (Flags & NSOCR_SCAN_OPEN) {
            if (const int orc = scanner->open(Flags & 0xFF); orc != 0)
                return orc;
        } else if (Flags != 0) {
            return NSOCR_ERROR_INVALID_PARAMETER;
        }
        std::u16string names;
        if (const int erc = scanner->enumerate(names); erc != 0)
            return erc;
        return nsocr::copyText(names, ScannerNames, MaxLen);
    });
}

NSOCR_API int Scan_ScanToImg(int ScanObj, int ImgObj, int ScannerIndex, int Flags)
{
    if (Flags != NSOCR_SCAN_GREY_ALL_PAGES && Flags != 0)
        return NSOCR_ERROR_INVALID_PARAMETER;
    // Both checks run before any lock, so a bad argument never begins a feed job.
    if (ScannerIndex < 0)
        return NSOCR_ERROR_NO_SCANNER;
    std::shared_ptr<nsocr::SaneScanners> scanner;
    std::shared_ptr<nsocr::OcrJob> feed;
    const int rc = withImage(ImgObj, [&](Engine& e) {
        scanner = e.scanner(ScanObj);
        if (!scanner)
            return NSOCR_ERROR_INVALID_HANDLE;
        // The caller recognises a scan next: the workers begin with each sheet as it arrives.
        feed = e.beginFeed();
        return 0;
    });
    if (rc != 0)
        return rc;
    nsocr::SaneScanners::SheetFn onSheet;
    if (feed)
        onSheet = [job = feed](PIX* sheet) { Engine::feedSheet(*job, sheet); };
    nsocr::Pages pages;
    // The scan itself runs without the mutex, so other threads may query or use the engine while
    // the scanner works.
    const int src = guarded([&] { return scanner->scan(ScannerIndex, pages, onSheet); });
    // This second locked step runs even after a failed scan, so endScan can settle the pages and
    // close the feed job. Its lambda always answers 0, so erc is non-zero only when the engine or
    // the image handle has gone. A scan error takes precedence over it.
    const int erc = withImage(ImgObj, [&](Engine& e) {
        e.endScan(src == 0, std::move(pages), feed);
        return 0;
    });
    if (src != 0)
        return src;
    return erc;
}

NSOCR_API int Img_LoadFile(int ImgObj, const char* FileName)
{
    if (!FileName)
        return NSOCR_ERROR_INVALID_PARAMETER;
    return withImage(ImgObj, [&](Engine& e) {
        // The file is read into the engine's page list while the mutex is held, and pagesChanged
        // is called only when loading succeeded.
        const int rc = nsocr::loadImageFile(FileName, e.pages());
        if (rc == 0)
            e.pagesChanged();
        return rc;
    });
}

NSOCR_API int Img_GetSize(int ImgObj, int* Width, int* Height)
{
    if (!Width || !Height)
        return NSOCR_ERROR_INVALID_PARAMETER;
    *Width = 0;
    *Height = 0;
    return withImage(ImgObj, [&](Engine& e) { return e.firstPageSize(*Width, *Height) ? 0 : NSOCR_ERROR_NO_IMAGE; });
}

NSOCR_API int Img_GetPageCount(int ImgObj)
{
    return withImage(ImgObj, [](Engine& e) { return e.pageCount(); });
}

NSOCR_API int Img_Unload(int ImgObj)
{
    return withImage(ImgObj, [](Engine& e) {
        e.unload();
        return 0;
    });
}

NSOCR_API int Img_OCR(int ImgObj, int FirstStep, int LastStep, int Flags)
{
    std::shared_ptr<nsocr::OcrJob> job;
    const int rc = withImage(ImgObj, [&](Engine& e) {
        // Any flag other than a start goes to imgOcrQuery. The step numbers are only range-checked
        // here and are not passed to startJob.
        if (Flags != NSOCR_OCR_START && Flags != NSOCR_OCR_RUN_SYNC)
            return imgOcrQuery(e, Flags);
        if (FirstStep < 0 || LastStep < FirstStep)
            return NSOCR_ERROR_INVALID_PARAMETER;
        return e.startJob(job);
    });
    // With NSOCR_OCR_START the call returns 0 as soon as the job runs; only NSOCR_OCR_RUN_SYNC
    // continues to the wait.
    if (rc != 0 || Flags != NSOCR_OCR_RUN_SYNC)
        return rc;
    return guarded([&] {
        job->wait();  // outside the mutex, so other threads may query or cancel meanwhile
        return job->result();
    });
}

NSOCR_API int Img_GetBlockCnt(int ImgObj)
{
    return withImage(ImgObj, [](Engine& e) { return e.blockCount(); });
}

NSOCR_API int Img_GetBlock(int ImgObj, int BlockIndex, int* BlkObj)
{
    if (!BlkObj)
        return NSOCR_ERROR_INVALID_PARAMETER;
    return withImage(ImgObj, [&](Engine& e) { return e.block(BlockIndex, *BlkObj); });
}

NSOCR_API int Blk_GetText(int BlkObj, char16_t* TextStr, int MaxLen, int Flags)
{
    return withEngine([&](Engine& e) {
        // Clearing the buffer comes before the handle and flag checks, so even a call with an
        // invalid handle leaves an empty string.
        if (TextStr && MaxLen > 0)
            TextStr[0] = 0;
        const nsocr::Block* block = e.blockOf(BlkObj);
        if (!block)
            return NSOCR_ERROR_INVALID_HANDLE;
        if (Flags != 0 || (TextStr && MaxLen < 0))
            return NSOCR_ERROR_INVALID_PARAMETER;
        return nsocr::copyText(block->text, TextStr, MaxLen);
    });
}

namespace {

// Looks up a scanner under the mutex and returns a shared_ptr copy for use after it is released.
// rc receives 0 or the lookup's error, and the pointer is null whenever rc is non-zero.
std::shared_ptr<nsocr::SaneScanners> scannerOf(int ScanObj, int& rc) noexcept
{
    std::shared_ptr<nsocr::SaneScanners> scanner;
    rc = withEngine([&](Engine& e) {
        scanner = e.scanner(ScanObj);
        return scanner ? 0 : NSOCR_ERROR_INVALID_HANDLE;
    });
    return scanner;
}

}  // namespace

NSOCR_API int Scan_Rediscover(int ScanObj)
{
    int rc = 0;
    const auto scanner = scannerOf(ScanObj, rc);
    if (rc != 0)
        return rc;
    // Rediscovery waits on device discovery, so it runs on the copied scanner without the lock.
    return guarded([&] { return scanner->rediscover(); });
}

NSOCR_API int Scan_GetDeviceId(int ScanObj, int ScannerIndex, char16_t* DeviceId, int MaxLen)
{
    if (DeviceId && MaxLen > 0)
        DeviceId[0] = 0;
    if (DeviceId && MaxLen < 0)
        return NSOCR_ERROR_INVALID_PARAMETER;
    int rc = 0;
    const auto scanner = scannerOf(ScanObj, rc);
    if (rc != 0)
        return rc;
    return guarded([&] {
        std::u16string id;
        if (const int irc = scanner->deviceId(ScannerIndex, id); irc != 0)
            return irc;
        return nsocr::copyText(id, DeviceId, MaxLen);
    });
}

NSOCR_API int Scan_FindDevice(int ScanObj, const char16_t* DeviceId)
{
    if (!DeviceId)
        return NSOCR_ERROR_INVALID_PARAMETER;
    int rc = 0;
    const auto scanner = scannerOf(ScanObj, rc);
    if (rc != 0)
        return rc;
    // DeviceId must be NUL-terminated: it is copied into a u16string up to the first zero.
    return guarded([&] { return scanner->findDevice(std::u16string(DeviceId)); });
}

NSOCR_API int Engine_SetWorkerCount(int Count)
{
    if (Count < 0)
        return NSOCR_ERROR_INVALID_PARAMETER;
    return guarded([&] {
        std::lock_guard lock(g_mutex);
        // The raw count is stored, not the capped one, so 0 keeps meaning the default for an
        // engine created later. The call returns the effective count, for example
        // defaultWorkerCount() when Count is 0.
        g_workerCount = Count;
        const int n = workerCount(Count);
        if (g_engine)
            g_engine->setWorkerCount(n);
        return n;
    });
}

NSOCR_API int Img_GetPageRotation(int ImgObj, int PageIndex)
{
    return withImage(ImgObj, [&](Engine& e) {
        nsocr::proto::PageFactsMsg facts;
        const int rc = e.pageFacts(PageIndex, facts);
        // Quarter turns become degrees; for example, 3 quarters gives 270.
        return rc != 0 ? rc : static_cast<int>(facts.quarters) * 90;
    });
}

NSOCR_API int Img_GetPageFlags(int ImgObj, int PageIndex)
{
    return withImage(ImgObj, [&](Engine& e) {
        nsocr::proto::PageFactsMsg facts;
        const int rc = e.pageFacts(PageIndex, facts);
        return rc != 0 ? rc : static_cast<int>(facts.flags & 0xFF);
    });
}

// Unlike Img_GetPageState, this call reads the page's facts through pageFacts. Its pending and
// error answers are those of pageFacts.
NSOCR_API int Img_GetPageStatus(int ImgObj, int PageIndex)
{
    return withImage(ImgObj, [&](Engine& e) {
        nsocr::proto::PageFactsMsg facts;
        const int rc = e.pageFacts(PageIndex, facts);
        if (rc != 0)
            return rc;
        return (facts.flags & nsocr::kFactUnreadable) != 0 ? NSOCR_PAGE_UNREADABLE : NSOCR_PAGE_READ;
    });
}

NSOCR_API int Img_OpenDocument(int ImgObj, const char* FileName)
{
    if (!FileName)
        return NSOCR_ERROR_INVALID_PARAMETER;
    // The handle is checked first so that a wrong handle never costs a document open.
    if (const int rc = withImage(ImgObj, [](Engine&) { return 0; }); rc != 0)
        return rc;
    std::shared_ptr<nsocr::DocumentSource> document;
    // Outside the mutex: the worker may take seconds to parse a long document.
    if (const int rc = guarded([&] { return nsocr::DocumentSource::open(FileName, document); }); rc != 0)
        return rc;
    // The count is read before the document is moved into the engine. On success the call's result
    // is this page count, not 0.
    const int pages = document->pageCount();
    const int rc = withImage(ImgObj, [&](Engine& e) {
        e.openDocument(std::move(document));
        return pages;
    });
    // document is still set here only when the second withImage failed before openDocument took
    // it, so its release happens outside the mutex.
    guarded([&] {
        document.reset();  // when the engine went away meanwhile: its worker ends outside the mutex
        return 0;
    });
    return rc;
}

NSOCR_API int Img_GetPageState(int ImgObj, int PageIndex)
{
    return withPageResult(ImgObj, PageIndex, NSOCR_PAGE_PENDING,
                          [](const std::vector<nsocr::Block>&, const nsocr::proto::PageFactsMsg& facts) {
                              return (facts.flags & nsocr::kFactUnreadable) != 0 ? NSOCR_PAGE_UNREADABLE
                                                                                 : NSOCR_PAGE_READ;
                          });
}

NSOCR_API int Img_GetPageBlockCnt(int ImgObj, int PageIndex)
{
    return withPageResult(ImgObj, PageIndex, NSOCR_ERROR_PENDING,
                          [](const std::vector<nsocr::Block>& blocks, const nsocr::proto::PageFactsMsg&) {
                              return static_cast<int>(blocks.size());
                          });
}

NSOCR_API int Img_GetPageBlockText(int ImgObj, int PageIndex, int BlockIndex, char16_t* TextStr, int MaxLen)
{
    if (TextStr && MaxLen > 0)
        TextStr[0] = 0;
    if (TextStr && MaxLen < 0)
        return NSOCR_ERROR_INVALID_PARAMETER;
    return withPageBlock(ImgObj, PageIndex, BlockIndex,
                         [&](const nsocr::Block& block) { return nsocr::copyText(block.text, TextStr, MaxLen); });
}

NSOCR_API int Img_GetPageBlockHeading(int ImgObj, int PageIndex, int BlockIndex)
{
    return withPageBlock(ImgObj, PageIndex, BlockIndex, [](const nsocr::Block& block) { return block.heading; });
}

NSOCR_API int Img_GetDocumentInfo(int ImgObj, int What, char16_t* TextStr, int MaxLen)
{
    // Only the title or the author may be asked for. documentInfo yields UTF-8, which is converted
    // to UTF-16 for the caller's buffer.
    if (What != NSOCR_INFO_TITLE && What != NSOCR_INFO_AUTHOR)
        return NSOCR_ERROR_INVALID_PARAMETER;
    if (TextStr && MaxLen > 0)
        TextStr[0] = 0;
    if (TextStr && MaxLen < 0)
        return NSOCR_ERROR_INVALID_PARAMETER;
    return withImage(ImgObj, [&](Engine& e) {
        return nsocr::copyText(nsocr::utf8ToUtf16(e.documentInfo(What)), TextStr, MaxLen);
    });
}

NSOCR_API int Img_GetPageBlockKind(int ImgObj, int PageIndex, int BlockIndex)
{
    return withPageBlock(ImgObj, PageIndex, BlockIndex, [](const nsocr::Block& block) { return block.kind; });
}

// The page index is bounded by the job's known pages, and the call answers 0 once the job has been
// asked to prefer that page.
NSOCR_API int Img_PreferPage(int ImgObj, int PageIndex)
{
    return withJobPage(ImgObj, PageIndex, [](nsocr::OcrJob& job, std::size_t page) {
        job.prefer(page);
        return 0;
    });
}

// Index counts pages in the order they finished and answers the page index of the Index-th one. It
// is bounded by knownPages like any page, and a slot not yet filled answers NSOCR_ERROR_PENDING.
NSOCR_API int Img_GetDonePage(int ImgObj, int Index)
{
    return withJobPage(ImgObj, Index, [](nsocr::OcrJob& job, std::size_t n) {
        std::size_t page = 0;
        return job.donePage(n, page) ? static_cast<int>(page) : NSOCR_ERROR_PENDING;
    });
}

NSOCR_API int Img_PageHasText(int ImgObj, int PageIndex)
{
    return withImage(ImgObj, [&](Engine& e) { return e.pageHasText(PageIndex); });
}

NSOCR_API int Img_HasPrintedPages(int ImgObj)
{
    return withImage(ImgObj, [&](Engine& e) { return e.hasPrintedPages() ? 1 : 0; });
}

NSOCR_API int Blk_GetPage(int BlkObj)
{
    // A block handle alone identifies its page: no image handle is needed, only a live engine.
    return withEngine([&](Engine& e) { return e.blockPage(BlkObj); });
}

NSOCR_API int Blk_GetHeading(int BlkObj)
{
    return withEngine([&](Engine& e) {
        const nsocr::Block* block = e.blockOf(BlkObj);
        return block ? block->heading : NSOCR_ERROR_INVALID_HANDLE;
    });
}

NSOCR_API int Blk_GetKind(int BlkObj)
{
    return withEngine([&](Engine& e) {
        const nsocr::Block* block = e.blockOf(BlkObj);
        return block ? block->kind : NSOCR_ERROR_INVALID_HANDLE;
    });
}

}  // extern "C"
