// The engine of a running program: its binding and the handles made at start-up, shared by the
// commands that scan, open and recognise.
#pragma once

#include "TNSOCR.h"

#include <functional>
#include <memory>

struct EngineSession {
    std::unique_ptr<TNSOCR> NSOCR;
    int CfgObj = 0;
    int OcrObj = 0;
    int ImgObj = 0;
    int ScanObj = 0;

    // True once the binding is loaded.
    bool loaded() const { return NSOCR && NSOCR->IsDllLoaded(); }
    // True when the image holds a picture.
    bool HasImage() const;
};

// Runs engine work (a scanner's seconds, a file's opening) on a thread of its own while the
// calling GUI thread keeps processing its events; returns the work's result.
int RunOnEngineThread(const std::function<int()>& work);
