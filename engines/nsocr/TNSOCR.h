// Binding of the engine library: loads libnsocr.so from an absolute path and offers one
// method per engine function, with QString in place of the UTF-16 buffers. Constructing
// never fails; a library that could not be loaded, or lacks a function, answers
// NSOCR_ERROR_NOT_LOADED and does nothing.
#pragma once

#include "nsocr.h"

#include <QString>

class TNSOCR {
public:
    explicit TNSOCR(const QString& DllFileName);
    ~TNSOCR();
    TNSOCR(const TNSOCR&) = delete;
    TNSOCR& operator=(const TNSOCR&) = delete;

    bool IsDllLoaded() const { return handle_ != nullptr; }
    // Why loading failed (dlerror), empty when it worked.
    const QString& LoadError() const { return loadError_; }

    int Engine_InitializeAdvanced(int& CfgObj, int& OcrObj, int& ImgObj);
    int Engine_Uninitialize();
    int Scan_Create(int CfgObj, int& ScanObj);
    int Scan_Destroy(int ScanObj);
    int Scan_Enumerate(int ScanObj, QString& ScannerNames, int Flags);
    int Scan_ScanToImg(int ScanObj, int ImgObj, int ScannerIndex, int Flags);
    int Img_LoadFile(int ImgObj, const QString& FileName);
    int Img_GetSize(int ImgObj, int& Width, int& Height);
    int Img_GetPageCount(int ImgObj);
    int Img_Unload(int ImgObj);
    int Img_OCR(int ImgObj, int FirstStep, int LastStep, int Flags);
    int Img_GetBlockCnt(int ImgObj);
    int Img_GetBlock(int ImgObj, int BlockIndex, int& BlkObj);
    int Blk_GetText(int BlkObj, QString& TextStr, int Flags);
    // Extension: discovery anew and device ids (see nsocr.h).
    int Scan_Rediscover(int ScanObj);
    int Scan_GetDeviceId(int ScanObj, int ScannerIndex, QString& DeviceId);
    int Scan_FindDevice(int ScanObj, const QString& DeviceId);
    // Extensions: page facts of the last recognition that succeeded.
    int Img_GetPageRotation(int ImgObj, int PageIndex);
    int Img_GetPageFlags(int ImgObj, int PageIndex);
    int Img_OpenDocument(int ImgObj, const QString& FileName);
    int Img_PageHasText(int ImgObj, int PageIndex);
    int Img_GetPageStatus(int ImgObj, int PageIndex);
    int Blk_GetPage(int BlkObj);
    // Pages while a document is recognised (see nsocr.h).
    int Img_GetPageState(int ImgObj, int PageIndex);
    int Img_GetPageBlockCnt(int ImgObj, int PageIndex);
    int Img_GetPageBlockText(int ImgObj, int PageIndex, int BlockIndex, QString& TextStr);
    int Img_PreferPage(int ImgObj, int PageIndex);
    int Img_GetDonePage(int ImgObj, int Index);
    // Heading levels of blocks (see nsocr.h).
    int Blk_GetHeading(int BlkObj);
    int Img_GetPageBlockHeading(int ImgObj, int PageIndex, int BlockIndex);
    // Kinds of blocks (NSOCR_BLOCK_* of nsocr.h).
    int Blk_GetKind(int BlkObj);
    int Img_GetPageBlockKind(int ImgObj, int PageIndex, int BlockIndex);
    // The title or author an opened document's file names (NSOCR_INFO_*).
    int Img_GetDocumentInfo(int ImgObj, int What, QString& TextStr);
    // 1 for printed pages, 0 for sections of a file without them (1 from a library without it).
    int Img_HasPrintedPages(int ImgObj);

private:
    struct Api {
        decltype(&::Engine_InitializeAdvanced) Engine_InitializeAdvanced = nullptr;
        decltype(&::Engine_Uninitialize) Engine_Uninitialize = nullptr;
        decltype(&::Scan_Create) Scan_Create = nullptr;
        decltype(&::Scan_Destroy) Scan_Destroy = nullptr;
        decltype(&::Scan_Enumerate) Scan_Enumerate = nullptr;
        decltype(&::Scan_ScanToImg) Scan_ScanToImg = nullptr;
        decltype(&::Img_LoadFile) Img_LoadFile = nullptr;
        decltype(&::Img_GetSize) Img_GetSize = nullptr;
        decltype(&::Img_GetPageCount) Img_GetPageCount = nullptr;
        decltype(&::Img_Unload) Img_Unload = nullptr;
        decltype(&::Img_OCR) Img_OCR = nullptr;
        decltype(&::Img_GetBlockCnt) Img_GetBlockCnt = nullptr;
        decltype(&::Img_GetBlock) Img_GetBlock = nullptr;
        decltype(&::Blk_GetText) Blk_GetText = nullptr;
        decltype(&::Scan_Rediscover) Scan_Rediscover = nullptr;
        decltype(&::Scan_GetDeviceId) Scan_GetDeviceId = nullptr;
        decltype(&::Scan_FindDevice) Scan_FindDevice = nullptr;
        decltype(&::Img_GetPageRotation) Img_GetPageRotation = nullptr;
        decltype(&::Img_GetPageFlags) Img_GetPageFlags = nullptr;
        decltype(&::Img_OpenDocument) Img_OpenDocument = nullptr;
        decltype(&::Img_PageHasText) Img_PageHasText = nullptr;
        decltype(&::Img_GetPageStatus) Img_GetPageStatus = nullptr;
        decltype(&::Blk_GetPage) Blk_GetPage = nullptr;
        decltype(&::Img_GetPageState) Img_GetPageState = nullptr;
        decltype(&::Img_GetPageBlockCnt) Img_GetPageBlockCnt = nullptr;
        decltype(&::Img_GetPageBlockText) Img_GetPageBlockText = nullptr;
        decltype(&::Img_PreferPage) Img_PreferPage = nullptr;
        decltype(&::Img_GetDonePage) Img_GetDonePage = nullptr;
        decltype(&::Blk_GetHeading) Blk_GetHeading = nullptr;
        decltype(&::Img_GetPageBlockHeading) Img_GetPageBlockHeading = nullptr;
        decltype(&::Blk_GetKind) Blk_GetKind = nullptr;
        decltype(&::Img_GetPageBlockKind) Img_GetPageBlockKind = nullptr;
        decltype(&::Img_GetDocumentInfo) Img_GetDocumentInfo = nullptr;
        decltype(&::Img_HasPrintedPages) Img_HasPrintedPages = nullptr;
    };

    void resolve();

    void* handle_ = nullptr;
    QString loadError_;
    Api api_;
};

// True for an engine result that is an error (greater than NSOCR_ERROR_FIRST, signed).
inline bool IsEngineError(int result) { return result > NSOCR_ERROR_FIRST; }
