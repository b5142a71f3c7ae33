// Helpers for the engine library's tests: an engine session, block texts, the worker process.
#pragma once

#include "nsocr.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <vector>

namespace nsocrtest {

// Engine_InitializeAdvanced on construction (check `rc`), Engine_Uninitialize on destruction.
struct Session {
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    int rc = 0;
    int cfg = 0, ocr = 0, img = 0;
};

bool isError(int rc);

// Texts of all blocks of the image, in order (fetched with the two-call protocol).
QStringList blockTexts(int img);

// Points SANE at a private configuration that lists only the pnm backend (devices "0" and
// "1", scanning the file kPnmInput). SANE reads it once per process, so every test of this
// program uses the same one.
extern const char* const kPnmInput;
void useSanePnm();

// Polls the running job every 20 ms until it ends; returns its result and appends every
// progress value seen.
int waitForJob(int img, std::vector<int>* progress = nullptr);

// Child processes of this test named nsocr-worker.
std::vector<pid_t> workerPids();

// True when the process no longer exists (ended and reaped: no zombie left).
bool processGone(pid_t pid);

}  // namespace nsocrtest
