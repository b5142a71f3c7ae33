// A test double of the engine library: the same C ABI with scripted answers, for the
// failure paths that a real scanner and recognition can't produce on demand. Tests load
// it through the program's own binding and script it through the Fake_* functions.
#include "fake_engine.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct State {
    std::map<std::string, int> forced;
    std::map<std::string, int> calls;
    std::u16string scanners = u"Fake Scanner";  // present now
    std::u16string deviceIds;
    std::u16string listed = u"Fake Scanner";    // as last discovered
    std::u16string listedIds;
    int openMs = 0;
    std::vector<int> progress;  // scripted progress answers
    std::size_t progressAt = 0;
    int lastScanner = -1;
    int scanPages = 1;
    int scanWidth = 2480;
    int scanHeight = 3508;
    std::vector<std::u16string> blocks;
    int scanMs = 0;
    int jobResult = 0;
    int jobMs = 0;
    bool initialized = false;
    int pages = 0;
    int width = 0;
    int height = 0;
    bool jobStarted = false;
    bool cancelled = false;
    Clock::time_point jobStart;
    Clock::time_point cancelledAt;
    std::vector<int> blockResults;  // per block: forced Img_GetBlock result (0: fine)
    std::vector<int> blockPages;    // per block: its page index (missing: 0)
};

std::mutex g_mutex;
State g_state;

constexpr int kCfg = 1, kOcr = 2, kImg = 3, kScan = 4, kBlockBase = 1000;

int enter(const char* function)
{
    ++g_state.calls[function];
    auto it = g_state.forced.find(function);
    return it == g_state.forced.end() ? 0 : it->second;
}

int copyText(const std::u16string& text, char16_t* buffer, int maxLen)
{
    const int length = static_cast<int>(text.size());
    if (!buffer)
        return length;
    if (maxLen < length + 1) {
        if (maxLen > 0)
            buffer[0] = u'\0';
        return NSOCR_ERROR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[length] = u'\0';
    return length;
}

std::vector<std::u16string> splitList(const std::u16string& text)
{
    std::vector<std::u16string> items;
    std::u16string item;
    for (char16_t c : text) {
        if (c == u',') {
            items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty())
        items.push_back(item);
    return items;
}

// The id of the listed device at this position.
std::u16string listedId(int index)
{
    const std::vector<std::u16string> ids = splitList(g_state.listedIds);
    if (index < static_cast<int>(ids.size()))
        return ids[index];
    const std::string fallback = "fake:" + std::to_string(index);
    return std::u16string(fallback.begin(), fallback.end());
}

int listedCount() { return static_cast<int>(splitList(g_state.listed).size()); }

void discover()
{
    g_state.listed = g_state.scanners;
    g_state.listedIds = g_state.deviceIds;
}

bool jobRunning()
{
    if (!g_state.jobStarted)
        return false;
    // A cancelled job takes a moment to wind down, as a real one does.
    if (g_state.cancelled)
        return Clock::now() - g_state.cancelledAt < std::chrono::milliseconds(150);
    if (g_state.jobMs < 0)
        return true;  // runs until cancelled
    return Clock::now() - g_state.jobStart < std::chrono::milliseconds(g_state.jobMs);
}

}  // namespace

#define FORCED(name)                            \
    std::lock_guard<std::mutex> lock(g_mutex);  \
    if (int forced = enter(name))               \
        return forced;

extern "C" {

void Fake_Reset(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = State();
}

void Fake_Force(const char* function, int result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.forced[function] = result;
}

int Fake_Calls(const char* function)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.calls[function];
}

void Fake_SetScanners(const char16_t* names)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.scanners = names;
}

void Fake_SetScan(int pages, int width, int height)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.scanPages = pages;
    g_state.scanWidth = width;
    g_state.scanHeight = height;
}

void Fake_SetProgress(const int* values, int count)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.progress.assign(values, values + count);
    g_state.progressAt = 0;
}

void Fake_SetDeviceIds(const char16_t* ids)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.deviceIds = ids;
}

void Fake_SetOpenTime(int ms)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.openMs = ms;
}

int Fake_LastScanner(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.lastScanner;
}

void Fake_SetBlocks(const char16_t* const* texts, int count)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.blocks.assign(texts, texts + count);
    g_state.blockResults.assign(count, 0);
}

void Fake_SetBlockResult(int index, int result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index >= 0 && index < static_cast<int>(g_state.blockResults.size()))
        g_state.blockResults[index] = result;
}

void Fake_SetBlockPages(const int* pages, int count)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.blockPages.assign(pages, pages + count);
}

void Fake_SetJob(int finalResult, int durationMs)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.jobResult = finalResult;
    g_state.jobMs = durationMs;
}

void Fake_SetScanTime(int ms)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.scanMs = ms;
}

void Fake_SetImage(int pages, int width, int height)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.pages = pages;
    g_state.width = width;
    g_state.height = height;
}

int Engine_InitializeAdvanced(int* CfgObj, int* OcrObj, int* ImgObj)
{
    FORCED("Engine_InitializeAdvanced");
    *CfgObj = kCfg;
    *OcrObj = kOcr;
    *ImgObj = kImg;
    g_state.initialized = true;
    return 0;
}

int Engine_Uninitialize(void)
{
    FORCED("Engine_Uninitialize");
    g_state.initialized = false;
    return 0;
}

int Scan_Create(int, int* ScanObj)
{
    FORCED("Scan_Create");
    *ScanObj = kScan;
    discover();
    return 0;
}

int Scan_Destroy(int)
{
    FORCED("Scan_Destroy");
    return 0;
}

int Scan_Enumerate(int ScanObj, char16_t* ScannerNames, int MaxLen, int Flags)
{
    if (Flags & NSOCR_SCAN_OPEN) {
        int delay = 0;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            delay = g_state.openMs;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));  // the device waking up
    }
    FORCED("Scan_Enumerate");
    if (ScanObj != kScan)
        return NSOCR_ERROR_INVALID_HANDLE;
    if (Flags & NSOCR_SCAN_OPEN)
        return (Flags & 0xFF) < listedCount() ? 0 : NSOCR_ERROR_NO_SCANNER;
    return copyText(g_state.listed, ScannerNames, MaxLen);
}

int Scan_Rediscover(int ScanObj)
{
    FORCED("Scan_Rediscover");
    if (ScanObj != kScan)
        return NSOCR_ERROR_INVALID_HANDLE;
    discover();
    return 0;
}

int Scan_GetDeviceId(int ScanObj, int ScannerIndex, char16_t* DeviceId, int MaxLen)
{
    FORCED("Scan_GetDeviceId");
    if (ScanObj != kScan)
        return NSOCR_ERROR_INVALID_HANDLE;
    if (ScannerIndex < 0 || ScannerIndex >= listedCount())
        return NSOCR_ERROR_NO_SCANNER;
    return copyText(listedId(ScannerIndex), DeviceId, MaxLen);
}

int Scan_FindDevice(int ScanObj, const char16_t* DeviceId)
{
    FORCED("Scan_FindDevice");
    if (ScanObj != kScan || !DeviceId)
        return NSOCR_ERROR_INVALID_HANDLE;
    for (int i = 0; i < listedCount(); ++i)
        if (listedId(i) == DeviceId)
            return i;
    return NSOCR_ERROR_NO_SCANNER;
}

int Scan_ScanToImg(int ScanObj, int ImgObj, int ScannerIndex, int)
{
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        delay = g_state.scanMs;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));  // the scanner at work
    FORCED("Scan_ScanToImg");
    if (ScanObj != kScan || ImgObj != kImg)
        return NSOCR_ERROR_INVALID_HANDLE;
    g_state.lastScanner = ScannerIndex;
    g_state.pages = g_state.scanPages;
    g_state.width = g_state.scanWidth;
    g_state.height = g_state.scanHeight;
    return 0;
}

int Img_LoadFile(int, const char*)
{
    FORCED("Img_LoadFile");
    return NSOCR_ERROR_LOAD_FAILED;
}

int Img_GetSize(int ImgObj, int* Width, int* Height)
{
    FORCED("Img_GetSize");
    if (ImgObj != kImg)
        return NSOCR_ERROR_INVALID_HANDLE;
    *Width = g_state.width;
    *Height = g_state.height;
    return g_state.pages > 0 ? 0 : NSOCR_ERROR_NO_IMAGE;
}

int Img_GetPageCount(int ImgObj)
{
    FORCED("Img_GetPageCount");
    return ImgObj == kImg ? g_state.pages : NSOCR_ERROR_INVALID_HANDLE;
}

int Img_Unload(int)
{
    FORCED("Img_Unload");
    g_state.pages = g_state.width = g_state.height = 0;
    return 0;
}

int Img_OCR(int ImgObj, int, int, int Flags)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string name = "Img_OCR/" + std::to_string(Flags);
    if (int forced = enter(name.c_str()))
        return forced;
    if (ImgObj != kImg)
        return NSOCR_ERROR_INVALID_HANDLE;
    switch (Flags) {
    case NSOCR_OCR_START:
        g_state.jobStarted = true;
        g_state.cancelled = false;
        g_state.jobStart = Clock::now();
        return 0;
    case NSOCR_OCR_RESULT:
        if (!g_state.jobStarted)
            return NSOCR_ERROR_NO_JOB;
        if (jobRunning())
            return NSOCR_ERROR_PENDING;
        return g_state.cancelled ? NSOCR_ERROR_CANCELLED : g_state.jobResult;
    case NSOCR_OCR_PROGRESS: {
        if (!g_state.progress.empty()) {
            const std::size_t at = std::min(g_state.progressAt++, g_state.progress.size() - 1);
            return g_state.progress[at];
        }
        if (!g_state.jobStarted || g_state.jobMs <= 0)
            return jobRunning() ? 0 : 100;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_state.jobStart);
        return static_cast<int>(std::min<long long>(100, elapsed.count() * 100 / g_state.jobMs));
    }
    case NSOCR_OCR_CANCEL:
        if (jobRunning() && !g_state.cancelled) {
            g_state.cancelled = true;
            g_state.cancelledAt = Clock::now();
        }
        return 0;
    default:
        return NSOCR_ERROR_INVALID_PARAMETER;
    }
}

int Img_GetBlockCnt(int ImgObj)
{
    FORCED("Img_GetBlockCnt");
    return ImgObj == kImg ? static_cast<int>(g_state.blocks.size()) : NSOCR_ERROR_INVALID_HANDLE;
}

int Img_GetBlock(int ImgObj, int BlockIndex, int* BlkObj)
{
    FORCED("Img_GetBlock");
    if (ImgObj != kImg || BlockIndex < 0 || BlockIndex >= static_cast<int>(g_state.blocks.size()))
        return NSOCR_ERROR_INVALID_PARAMETER;
    if (int result = g_state.blockResults[BlockIndex])
        return result;
    *BlkObj = kBlockBase + BlockIndex;
    return 0;
}

int Blk_GetText(int BlkObj, char16_t* TextStr, int MaxLen, int)
{
    FORCED("Blk_GetText");
    const int index = BlkObj - kBlockBase;
    if (index < 0 || index >= static_cast<int>(g_state.blocks.size()))
        return NSOCR_ERROR_INVALID_HANDLE;
    return copyText(g_state.blocks[index], TextStr, MaxLen);
}

int Blk_GetPage(int BlkObj)
{
    FORCED("Blk_GetPage");
    const int index = BlkObj - kBlockBase;
    if (index < 0 || index >= static_cast<int>(g_state.blocks.size()))
        return NSOCR_ERROR_INVALID_HANDLE;
    return index < static_cast<int>(g_state.blockPages.size()) ? g_state.blockPages[index] : 0;
}

}  // extern "C"
