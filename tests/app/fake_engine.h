// Controls of the engine test double (libnsocr_fake.so). A forced result makes the named
// function return it without doing anything; "Img_OCR/<flags>" names one Img_OCR mode.
#pragma once

#include "nsocr.h"

extern "C" {
NSOCR_API void Fake_Reset(void);
NSOCR_API void Fake_Force(const char* function, int result);
NSOCR_API int Fake_Calls(const char* function);
// The devices present: their names, and their ids (comma-separated; absent ids are
// "fake:<position>"). The engine lists what was present when the scanner object was made
// or last asked to discover anew, as the real engine does.
NSOCR_API void Fake_SetScanners(const char16_t* names);
NSOCR_API void Fake_SetDeviceIds(const char16_t* ids);
// Opening a scanner takes this long.
NSOCR_API void Fake_SetOpenTime(int ms);
// The scanner index of the last Scan_ScanToImg, -1 before any.
NSOCR_API int Fake_LastScanner(void);
NSOCR_API void Fake_SetScan(int pages, int width, int height);
NSOCR_API void Fake_SetImage(int pages, int width, int height);
// Scan_ScanToImg takes this long, as a real scanner does.
NSOCR_API void Fake_SetScanTime(int ms);
NSOCR_API void Fake_SetBlocks(const char16_t* const* texts, int count);
NSOCR_API void Fake_SetBlockResult(int index, int result);
// The page index (from 0) that Blk_GetPage gives each block, in block order; 0 for the rest.
NSOCR_API void Fake_SetBlockPages(const int* pages, int count);
// The recognition job lasts durationMs (negative: until cancelled), then ends with finalResult.
NSOCR_API void Fake_SetJob(int finalResult, int durationMs);
// The progress queries answer these values in turn, the last one from then on (count 0:
// progress follows the job's time).
NSOCR_API void Fake_SetProgress(const int* values, int count);
}
