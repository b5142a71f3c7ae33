#include "TNSOCR.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <vector>

namespace {

template <typename Fn>
void lookup(void* handle, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
}

// Fetches a UTF-16 text in two calls: length first, then the text into a buffer of
// length + 1. The text stays empty on any error.
template <typename Call>
int fetchText(QString& out, Call call)
{
    out.clear();
    const int length = call(nullptr, 0);
    if (IsEngineError(length) || length < 0)
        return length;
    std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, u'\0');
    const int result = call(buffer.data(), length + 1);
    if (IsEngineError(result))
        return result;
    buffer.back() = u'\0';
    out = QString::fromUtf16(buffer.data());
    return result;
}

}  // namespace

TNSOCR::TNSOCR(const QString& DllFileName)
{
    // Only an absolute path is loaded: the loader's search path is never consulted.
    if (!QFileInfo(DllFileName).isAbsolute()) {
        loadError_ = QStringLiteral("not an absolute path: ") + DllFileName;
        return;
    }
    handle_ = dlopen(QFile::encodeName(DllFileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* error = dlerror();
        loadError_ = QString::fromLocal8Bit(error ? error : "dlopen failed");
        return;
    }
    resolve();
}

// The library stays loaded until the process ends: its threads are stopped by
// Engine_Uninitialize, and unloading code that may still be referenced gains nothing.
TNSOCR::~TNSOCR() = default;

void TNSOCR::resolve()
{
    lookup(handle_, "Engine_InitializeAdvanced", api_.Engine_InitializeAdvanced);
    lookup(handle_, "Engine_Uninitialize", api_.Engine_Uninitialize);
    lookup(handle_, "Scan_Create", api_.Scan_Create);
    lookup(handle_, "Scan_Destroy", api_.Scan_Destroy);
    lookup(handle_, "Scan_Enumerate", api_.Scan_Enumerate);
    lookup(handle_, "Scan_ScanToImg", api_.Scan_ScanToImg);
    lookup(handle_, "Img_LoadFile", api_.Img_LoadFile);
    lookup(handle_, "Img_GetSize", api_.Img_GetSize);
    lookup(handle_, "Img_GetPageCount", api_.Img_GetPageCount);
    lookup(handle_, "Img_Unload", api_.Img_Unload);
    lookup(handle_, "Img_OCR", api_.Img_OCR);
    lookup(handle_, "Img_GetBlockCnt", api_.Img_GetBlockCnt);
    lookup(handle_, "Img_GetBlock", api_.Img_GetBlock);
    lookup(handle_, "Blk_GetText", api_.Blk_GetText);
    lookup(handle_, "Scan_Rediscover", api_.Scan_Rediscover);
    lookup(handle_, "Scan_GetDeviceId", api_.Scan_GetDeviceId);
    lookup(handle_, "Scan_FindDevice", api_.Scan_FindDevice);
    lookup(handle_, "Img_GetPageRotation", api_.Img_GetPageRotation);
    lookup(handle_, "Img_GetPageFlags", api_.Img_GetPageFlags);
    lookup(handle_, "Img_OpenDocument", api_.Img_OpenDocument);
    lookup(handle_, "Img_PageHasText", api_.Img_PageHasText);
    lookup(handle_, "Img_GetPageStatus", api_.Img_GetPageStatus);
    lookup(handle_, "Blk_GetPage", api_.Blk_GetPage);
    lookup(handle_, "Blk_GetHeading", api_.Blk_GetHeading);
    lookup(handle_, "Img_GetPageBlockHeading", api_.Img_GetPageBlockHeading);
    lookup(handle_, "Blk_GetKind", api_.Blk_GetKind);
    lookup(handle_, "Img_GetPageBlockKind", api_.Img_GetPageBlockKind);
    lookup(handle_, "Img_GetDocumentInfo", api_.Img_GetDocumentInfo);
    lookup(handle_, "Img_HasPrintedPages", api_.Img_HasPrintedPages);
    lookup(handle_, "Img_GetPageState", api_.Img_GetPageState);
    lookup(handle_, "Img_GetPageBlockCnt", api_.Img_GetPageBlockCnt);
    lookup(handle_, "Img_GetPageBlockText", api_.Img_GetPageBlockText);
    lookup(handle_, "Img_PreferPage", api_.Img_PreferPage);
    lookup(handle_, "Img_GetDonePage", api_.Img_GetDonePage);
}

int TNSOCR::Engine_InitializeAdvanced(int& CfgObj, int& OcrObj, int& ImgObj)
{
    if (!api_.Engine_InitializeAdvanced)
        return NSOCR_ERROR_NOT_LOADED;
    return api_.Engine_InitializeAdvanced(&CfgObj, &OcrObj, &ImgObj);
}

int TNSOCR::Engine_Uninitialize()
{
    return api_.Engine_Uninitialize ? api_.Engine_Uninitialize() : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Scan_Create(int CfgObj, int& ScanObj)
{
    return api_.Scan_Create ? api_.Scan_Create(CfgObj, &ScanObj) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Scan_Destroy(int ScanObj)
{
    return api_.Scan_Destroy ? api_.Scan_Destroy(ScanObj) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Scan_Enumerate(int ScanObj, QString& ScannerNames, int Flags)
{
    if (!api_.Scan_Enumerate) {
        ScannerNames.clear();
        return NSOCR_ERROR_NOT_LOADED;
    }
    return fetchText(ScannerNames, [&](char16_t* buffer, int maxLen) {
        return api_.Scan_Enumerate(ScanObj, buffer, maxLen, Flags);
    });
}

int TNSOCR::Scan_ScanToImg(int ScanObj, int ImgObj, int ScannerIndex, int Flags)
{
    return api_.Scan_ScanToImg ? api_.Scan_ScanToImg(ScanObj, ImgObj, ScannerIndex, Flags) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_LoadFile(int ImgObj, const QString& FileName)
{
    return api_.Img_LoadFile ? api_.Img_LoadFile(ImgObj, FileName.toUtf8().constData()) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetSize(int ImgObj, int& Width, int& Height)
{
    return api_.Img_GetSize ? api_.Img_GetSize(ImgObj, &Width, &Height) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetPageCount(int ImgObj)
{
    return api_.Img_GetPageCount ? api_.Img_GetPageCount(ImgObj) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_Unload(int ImgObj)
{
    return api_.Img_Unload ? api_.Img_Unload(ImgObj) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_OCR(int ImgObj, int FirstStep, int LastStep, int Flags)
{
    return api_.Img_OCR ? api_.Img_OCR(ImgObj, FirstStep, LastStep, Flags) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetBlockCnt(int ImgObj)
{
    return api_.Img_GetBlockCnt ? api_.Img_GetBlockCnt(ImgObj) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetBlock(int ImgObj, int BlockIndex, int& BlkObj)
{
    return api_.Img_GetBlock ? api_.Img_GetBlock(ImgObj, BlockIndex, &BlkObj) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Blk_GetText(int BlkObj, QString& TextStr, int Flags)
{
    if (!api_.Blk_GetText) {
        TextStr.clear();
        return NSOCR_ERROR_NOT_LOADED;
    }
    return fetchText(TextStr, [&](char16_t* buffer, int maxLen) {
        return api_.Blk_GetText(BlkObj, buffer, maxLen, Flags);
    });
}

int TNSOCR::Scan_Rediscover(int ScanObj)
{
    return api_.Scan_Rediscover ? api_.Scan_Rediscover(ScanObj) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Scan_GetDeviceId(int ScanObj, int ScannerIndex, QString& DeviceId)
{
    if (!api_.Scan_GetDeviceId) {
        DeviceId.clear();
        return NSOCR_ERROR_NOT_LOADED;
    }
    return fetchText(DeviceId, [&](char16_t* buffer, int maxLen) {
        return api_.Scan_GetDeviceId(ScanObj, ScannerIndex, buffer, maxLen);
    });
}

int TNSOCR::Scan_FindDevice(int ScanObj, const QString& DeviceId)
{
    return api_.Scan_FindDevice ? api_.Scan_FindDevice(ScanObj, reinterpret_cast<const char16_t*>(DeviceId.utf16()))
                                : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetPageRotation(int ImgObj, int PageIndex)
{
    return api_.Img_GetPageRotation ? api_.Img_GetPageRotation(ImgObj, PageIndex) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetPageFlags(int ImgObj, int PageIndex)
{
    return api_.Img_GetPageFlags ? api_.Img_GetPageFlags(ImgObj, PageIndex) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_OpenDocument(int ImgObj, const QString& FileName)
{
    return api_.Img_OpenDocument ? api_.Img_OpenDocument(ImgObj, QFile::encodeName(FileName).constData())
                                 : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_PageHasText(int ImgObj, int PageIndex)
{
    return api_.Img_PageHasText ? api_.Img_PageHasText(ImgObj, PageIndex) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetPageStatus(int ImgObj, int PageIndex)
{
    return api_.Img_GetPageStatus ? api_.Img_GetPageStatus(ImgObj, PageIndex) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Blk_GetPage(int BlkObj)
{
    return api_.Blk_GetPage ? api_.Blk_GetPage(BlkObj) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetPageState(int ImgObj, int PageIndex)
{
    return api_.Img_GetPageState ? api_.Img_GetPageState(ImgObj, PageIndex) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Blk_GetHeading(int BlkObj)
{
    return api_.Blk_GetHeading ? api_.Blk_GetHeading(BlkObj) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetPageBlockHeading(int ImgObj, int PageIndex, int BlockIndex)
{
    return api_.Img_GetPageBlockHeading ? api_.Img_GetPageBlockHeading(ImgObj, PageIndex, BlockIndex)
                                        : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Blk_GetKind(int BlkObj)
{
    return api_.Blk_GetKind ? api_.Blk_GetKind(BlkObj) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetPageBlockKind(int ImgObj, int PageIndex, int BlockIndex)
{
    return api_.Img_GetPageBlockKind ? api_.Img_GetPageBlockKind(ImgObj, PageIndex, BlockIndex)
                                     : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetPageBlockCnt(int ImgObj, int PageIndex)
{
    return api_.Img_GetPageBlockCnt ? api_.Img_GetPageBlockCnt(ImgObj, PageIndex) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetPageBlockText(int ImgObj, int PageIndex, int BlockIndex, QString& TextStr)
{
    if (!api_.Img_GetPageBlockText) {
        TextStr.clear();
        return NSOCR_ERROR_NOT_LOADED;
    }
    return fetchText(TextStr, [&](char16_t* buffer, int maxLen) {
        return api_.Img_GetPageBlockText(ImgObj, PageIndex, BlockIndex, buffer, maxLen);
    });
}

int TNSOCR::Img_GetDocumentInfo(int ImgObj, int What, QString& TextStr)
{
    if (!api_.Img_GetDocumentInfo) {
        TextStr.clear();
        return NSOCR_ERROR_NOT_LOADED;
    }
    return fetchText(TextStr, [&](char16_t* buffer, int maxLen) {
        return api_.Img_GetDocumentInfo(ImgObj, What, buffer, maxLen);
    });
}

int TNSOCR::Img_HasPrintedPages(int ImgObj)
{
    return api_.Img_HasPrintedPages ? api_.Img_HasPrintedPages(ImgObj) : 1;
}

int TNSOCR::Img_PreferPage(int ImgObj, int PageIndex)
{
    return api_.Img_PreferPage ? api_.Img_PreferPage(ImgObj, PageIndex) : NSOCR_ERROR_NOT_LOADED;
}

int TNSOCR::Img_GetDonePage(int ImgObj, int Index)
{
    return api_.Img_GetDonePage ? api_.Img_GetDonePage(ImgObj, Index) : NSOCR_ERROR_NOT_LOADED;
}
