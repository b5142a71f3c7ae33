/* Pagevox OCR and scanner engine: the C ABI of libnsocr.so.
 *
 * Every function returns a 32-bit signed result. A result greater than
 * NSOCR_ERROR_FIRST is an error; anything else is success, possibly a count.
 * Handles are 32-bit signed integers. Text is UTF-16, fetched in two calls:
 * with a null buffer the function returns the length in characters (an error
 * passes through); then it fills MaxLen characters at most, the last one a
 * zero. A buffer too small for the text and its zero receives an empty text
 * (a single zero, when MaxLen > 0) and the result NSOCR_ERROR_BUFFER_TOO_SMALL.
 *
 * No C++ exception crosses this boundary; a bad handle is an error result.
 */
#ifndef PAGEVOX_NSOCR_H
#define PAGEVOX_NSOCR_H

#ifdef __cplusplus
#include <cstdint>
extern "C" {
#else
#include <uchar.h>
#endif

#define NSOCR_API __attribute__((visibility("default")))

#define NSOCR_ERROR_FIRST              0x70000000

#define NSOCR_ERROR_NOT_INITIALIZED    0x70000001 /* before Engine_InitializeAdvanced or after Engine_Uninitialize */
#define NSOCR_ERROR_INVALID_HANDLE     0x70000002 /* no object of that kind has this handle */
#define NSOCR_ERROR_INVALID_PARAMETER  0x70000003 /* null pointer, unknown flags, index out of range */
#define NSOCR_ERROR_BUFFER_TOO_SMALL   0x70000004 /* text buffer shorter than the text and its zero */
#define NSOCR_ERROR_NO_IMAGE           0x70000005 /* the image object holds no page */
#define NSOCR_ERROR_LOAD_FAILED        0x70000006 /* file missing or not a readable image */
#define NSOCR_ERROR_LANGUAGE_DATA      0x70000007 /* German or orientation data missing or unreadable */
#define NSOCR_ERROR_WORKER_START       0x70000008 /* recognition worker could not be started */
#define NSOCR_ERROR_WORKER_DIED        0x70000009 /* recognition worker ended in the middle of a job */
#define NSOCR_ERROR_RECOGNITION        0x7000000A /* recognition failed on a page */
#define NSOCR_ERROR_NO_SCANNER         0x7000000B /* scanner index beyond the list of devices */
#define NSOCR_ERROR_SCANNER_OPEN       0x7000000C /* the device could not be opened */
#define NSOCR_ERROR_SCAN_FAILED        0x7000000D /* the device failed while scanning */
#define NSOCR_ERROR_SANE               0x7000000E /* the scanner library could not be initialised */
#define NSOCR_ERROR_OUT_OF_MEMORY      0x7000000F
#define NSOCR_ERROR_INTERNAL           0x70000010 /* unexpected failure inside the library */
#define NSOCR_ERROR_NO_JOB             0x70000011 /* Img_OCR query without a started job */
#define NSOCR_ERROR_BUSY               0x70000012 /* a recognition job is already running */
#define NSOCR_ERROR_PAGE_TOO_LARGE     0x70000013 /* a page is too large to be recognised */
/* Documents (Img_OpenDocument) */
#define NSOCR_ERROR_FILE_NOT_FOUND     0x70000030 /* no file of that name (any more) */
#define NSOCR_ERROR_ENCRYPTED          0x70000031 /* the PDF needs a password to be read */
#define NSOCR_ERROR_TOO_MANY_PAGES     0x70000032 /* more pages than NSOCR_MAX_DOCUMENT_PAGES */
#define NSOCR_ERROR_OPEN_TIMEOUT       0x70000033 /* the worker took too long (120 s) to open the file */
#define NSOCR_ERROR_TOO_MUCH_TEXT      0x70000034 /* a document's text layers beyond NSOCR_MAX_DOCUMENT_TEXT */
#define NSOCR_ERROR_PENDING            0x7000001B /* recognition job still running */
#define NSOCR_ERROR_CANCELLED          0x7000001C /* job cancelled by the user */
#define NSOCR_ERROR_NOT_LOADED         0x70010002 /* binding: library not loaded or lacks the function */

/* Scan_Enumerate flags: 0 lists the devices; NSOCR_SCAN_OPEN | index opens one. */
#define NSOCR_SCAN_OPEN                0x100
/* Scan_ScanToImg flags: grey, every sheet of the default source (feeder included). */
#define NSOCR_SCAN_GREY_ALL_PAGES      5

/* Img_OCR(ImgObj, 0, 255, Flags) / Img_OCR(ImgObj, 0, 0, Flags) */
#define NSOCR_OCR_RUN_SYNC             0 /* run every step, return the final result */
#define NSOCR_OCR_START                1 /* start the job in the background, return at once */
#define NSOCR_OCR_RESULT               2 /* NSOCR_ERROR_PENDING while running, then the final result */
#define NSOCR_OCR_PROGRESS             3 /* 0 to 100 */
#define NSOCR_OCR_CANCEL               4 /* ask the job to stop; it ends with NSOCR_ERROR_CANCELLED */

/* Page facts (extension): what recognition found out about each page, for the pages of the
 * last recognition that succeeded (an index without facts is NSOCR_ERROR_INVALID_PARAMETER).
 * Img_GetPageRotation: degrees clockwise the page was turned to be read (0, 90, 180, 270).
 * Img_GetPageFlags: NSOCR_PAGE_* flags; the edges are those of the page as it was read. */
#define NSOCR_PAGE_NO_TEXT             0x01 /* no text was found on the page */
#define NSOCR_PAGE_TEXT_AT_LEFT        0x02 /* a line of text runs into that edge of the image */
#define NSOCR_PAGE_TEXT_AT_TOP         0x04
#define NSOCR_PAGE_TEXT_AT_RIGHT       0x08
#define NSOCR_PAGE_TEXT_AT_BOTTOM      0x10
#define NSOCR_PAGE_TEXT_AT_EDGE        0x1E /* any of the four */

NSOCR_API int Engine_InitializeAdvanced(int* CfgObj, int* OcrObj, int* ImgObj);
NSOCR_API int Engine_Uninitialize(void);
NSOCR_API int Scan_Create(int CfgObj, int* ScanObj);
NSOCR_API int Scan_Destroy(int ScanObj);
NSOCR_API int Scan_Enumerate(int ScanObj, char16_t* ScannerNames, int MaxLen, int Flags);
NSOCR_API int Scan_ScanToImg(int ScanObj, int ImgObj, int ScannerIndex, int Flags);
NSOCR_API int Img_LoadFile(int ImgObj, const char* FileName); /* UTF-8 path; PNG, PNM, TIFF, JPEG */
NSOCR_API int Img_GetSize(int ImgObj, int* Width, int* Height);
NSOCR_API int Img_GetPageCount(int ImgObj);
NSOCR_API int Img_Unload(int ImgObj);
NSOCR_API int Img_OCR(int ImgObj, int FirstStep, int LastStep, int Flags);
NSOCR_API int Img_GetBlockCnt(int ImgObj);
NSOCR_API int Img_GetBlock(int ImgObj, int BlockIndex, int* BlkObj);
NSOCR_API int Blk_GetText(int BlkObj, char16_t* TextStr, int MaxLen, int Flags);
NSOCR_API int Img_GetPageRotation(int ImgObj, int PageIndex);
NSOCR_API int Img_GetPageFlags(int ImgObj, int PageIndex);

/* Extension: scanners found anew, and named by their unique device id (the SANE device
 * name) rather than by a position that changes when devices come and go.
 * Scan_Rediscover starts discovering the devices anew and returns at once: 0, or
 * NSOCR_ERROR_SANE when the scanner library is not usable. Every later call on that
 * scanner object waits for the new list and uses it.
 * Scan_GetDeviceId gives the device id of a listed device (two-call text);
 * NSOCR_ERROR_NO_SCANNER for an index beyond the list.
 * Scan_FindDevice gives the index of the device with that id (zero-terminated) in the
 * list, or NSOCR_ERROR_NO_SCANNER when it is not there. */
NSOCR_API int Scan_Rediscover(int ScanObj);
NSOCR_API int Scan_GetDeviceId(int ScanObj, int ScannerIndex, char16_t* DeviceId, int MaxLen);
NSOCR_API int Scan_FindDevice(int ScanObj, const char16_t* DeviceId);

/* Extension: the number of recognition worker processes. Count 0 (the default): one per core,
 * at most 4 (each worker holds its own language data, about 130 MB); Count 1 and more: that
 * many, but never more than one per core. The pages of a job are shared out between the
 * workers. Applies to a running engine from its next job on, and to engines initialised later.
 * Returns the number of workers now chosen. */
NSOCR_API int Engine_SetWorkerCount(int Count);

/* Documents. Img_OpenDocument opens a PDF or an image file (PNG, JPEG, TIFF with all its
 * pages, PNM, WebP where supported) into the image object in place of what it held, and
 * returns its page count. The file is parsed and its pages rendered (PDF pages at 300 dpi)
 * only in a worker process: a file that crashes the parser ends that process, and the call
 * (or the recognition job) fails with NSOCR_ERROR_WORKER_DIED. A PDF page with a text layer
 * is read from it instead of being recognised. Errors: NSOCR_ERROR_FILE_NOT_FOUND,
 * NSOCR_ERROR_LOAD_FAILED (damaged or of no known kind), NSOCR_ERROR_OPEN_TIMEOUT, NSOCR_ERROR_ENCRYPTED,
 * NSOCR_ERROR_TOO_MANY_PAGES, NSOCR_ERROR_PAGE_TOO_LARGE (a picture beyond the size limits,
 * or a PDF page too large even at one dot an inch); the image object is unchanged then. */
#define NSOCR_MAX_DOCUMENT_PAGES       20000
/* Characters of text layer one document's recognition job hands over (a long book has a few
 * million): beyond them the job ends with NSOCR_ERROR_TOO_MUCH_TEXT, its pages read so far kept. */
#define NSOCR_MAX_DOCUMENT_TEXT        (32 * 1024 * 1024)
NSOCR_API int Img_OpenDocument(int ImgObj, const char* FileName); /* UTF-8 path */
/* Img_GetPageStatus: whether page PageIndex (from 0) of the last recognition that succeeded
 * could be read: NSOCR_PAGE_READ, or NSOCR_PAGE_UNREADABLE for a document's page that could not
 * be fetched or rendered (the job reads the other pages and leaves it out); an index without
 * facts is NSOCR_ERROR_INVALID_PARAMETER. A PDF page larger than a page may be is rendered at a
 * lower resolution rather than refused. */
#define NSOCR_PAGE_READ                0
#define NSOCR_PAGE_UNREADABLE          1
NSOCR_API int Img_GetPageStatus(int ImgObj, int PageIndex);
/* Pages while they are recognised: a document's recognition job (Img_OCR with NSOCR_OCR_START)
 * hands out each page's result as soon as that page is done, while the job goes on.
 * Img_GetPageState: NSOCR_PAGE_PENDING while page PageIndex of the current job is not done,
 * then NSOCR_PAGE_READ or NSOCR_PAGE_UNREADABLE (a page whose worker ended on it, or that could
 * not be rendered, costs that page only); NSOCR_ERROR_NO_JOB without a job,
 * NSOCR_ERROR_INVALID_PARAMETER for an index beyond the job's pages.
 * Img_GetPageBlockCnt and Img_GetPageBlockText: the blocks of a page that is done (two-call
 * text); NSOCR_ERROR_PENDING before.
 * Img_PreferPage: the job recognises that page next and goes on from it (the reader moved
 * there); pages already being recognised are finished first. */
#define NSOCR_PAGE_PENDING             2
NSOCR_API int Img_GetPageState(int ImgObj, int PageIndex);
NSOCR_API int Img_GetPageBlockCnt(int ImgObj, int PageIndex);
NSOCR_API int Img_GetPageBlockText(int ImgObj, int PageIndex, int BlockIndex, char16_t* TextStr, int MaxLen);
NSOCR_API int Img_PreferPage(int ImgObj, int PageIndex);
/* Img_GetDonePage: the page (from 0) that was the Index-th (from 0) of the current job to be
 * done, so that a caller following the job asks only for the pages done since its last look;
 * NSOCR_ERROR_PENDING while fewer pages are done, NSOCR_ERROR_NO_JOB without a job,
 * NSOCR_ERROR_INVALID_PARAMETER for an Index beyond the job's pages. */
NSOCR_API int Img_GetDonePage(int ImgObj, int Index);
/* 1 when the page (from 0) carries a text layer, 0 when it is recognised from its picture. */
NSOCR_API int Img_PageHasText(int ImgObj, int PageIndex);
/* 1 when the image's pages are printed pages (scans, pictures, a PDF, an e-book's own page
 * list), 0 when they are sections of a file without printed pages (an office file, a web page,
 * a text), cut at a paragraph's end. */
NSOCR_API int Img_HasPrintedPages(int ImgObj);
/* The page (from 0) of the image that the block was found on. */
NSOCR_API int Blk_GetPage(int BlkObj);
/* Headings: what the page shows of a block. 0 for body text; 1 (largest) to
 * NSOCR_MAX_HEADING for a short block standing alone above a paragraph, set clearly larger than
 * the page's text, or in a text layer bold in a text that is not. Blk_GetHeading for a block of
 * the last recognition, Img_GetPageBlockHeading for a block of a page while it is recognised
 * (NSOCR_ERROR_PENDING before the page is done, as Img_GetPageBlockText). */
#define NSOCR_MAX_HEADING              3
NSOCR_API int Blk_GetHeading(int BlkObj);
NSOCR_API int Img_GetPageBlockHeading(int ImgObj, int PageIndex, int BlockIndex);

/* What a block is: its kind, and the form of its text (Blk_GetText, Img_GetPageBlockText).
 * NSOCR_BLOCK_TEXT: lines parted by CR LF. NSOCR_BLOCK_TABLE: rows parted by CR LF, a row's cells
 * by TAB, the first row the header row. NSOCR_BLOCK_LETTER: a letter's head, five fields parted
 * by TAB: sender, recipient (lines parted by LF), date, subject, and the head's lines in print
 * order (parted by LF). NSOCR_BLOCK_TRANSFER: an EPC QR code's payload, lines parted by LF.
 * NSOCR_BLOCK_FIGURE: a picture, no text. Blk_GetKind and Img_GetPageBlockKind answer as the
 * heading functions do. */
#define NSOCR_BLOCK_TEXT               0
#define NSOCR_BLOCK_TABLE              1
#define NSOCR_BLOCK_LETTER             2
#define NSOCR_BLOCK_TRANSFER           3
#define NSOCR_BLOCK_FIGURE             4
NSOCR_API int Blk_GetKind(int BlkObj);

/* What an opened document's file names about itself, by the two-call text protocol of
 * Img_GetPageBlockText: NSOCR_INFO_TITLE, NSOCR_INFO_AUTHOR. An empty text where the file names
 * none, or for an image of scanned pages. */
#define NSOCR_INFO_TITLE               1
#define NSOCR_INFO_AUTHOR              2
NSOCR_API int Img_GetDocumentInfo(int ImgObj, int What, char16_t* TextStr, int MaxLen);
NSOCR_API int Img_GetPageBlockKind(int ImgObj, int PageIndex, int BlockIndex);

#ifdef __cplusplus
}
#endif

#endif
