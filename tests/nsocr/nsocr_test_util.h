// Helpers for the engine library's tests: an engine session, block texts, the worker process.
#pragma once

#include "nsocr.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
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

// Texts of all blocks of the image, in order (fetched with the two-call protocol); a letter's head
// as its lines in print order.
QStringList blockTexts(int img);

// Points SANE at a private configuration that lists the pnm backend (two devices scanning
// the file kPnmInput) and the test backend (one device: a feeder of ten sheets of a test
// pattern, each read slowly, as a real feeder delivers them). SANE reads it once per process,
// so every test of this program uses the same one.
extern const char* const kPnmInput;
inline constexpr char16_t kPnmScanner[] = u"Noname PNM file reader";
inline constexpr char16_t kFeederScanner[] = u"Noname frontend-tester";
void useSanePnm();

// Index of the first scanner of that name in Scan_Enumerate's list; -1 if there is none.
int scannerIndex(int scan, const std::u16string& name);

// Polls the running job every 20 ms until it ends; returns its result and appends every
// progress value seen.
int waitForJob(int img, std::vector<int>* progress = nullptr);

// Child processes of this test named nsocr-worker.
std::vector<pid_t> workerPids();

// True when the process no longer exists (ended and reaped: no zombie left).
bool processGone(pid_t pid);

// Polls `condition` every 20 ms until it holds or `timeoutMs` have passed; its last answer.
// For what the engine finishes just after a job has ended (reaping, replacing workers).
bool eventually(const std::function<bool()>& condition, int timeoutMs = 5000);

// CPU time (user + system) a process has used so far, in clock ticks; -1 when it is gone.
long cpuTicks(pid_t pid);

// Waits until at least `count` workers use CPU (sampled over 200 ms at a time) while the job
// of `img` runs, and returns those workers; fewer when the job ended first.
std::vector<pid_t> busyWorkers(int img, std::size_t count);

// Waits until exactly one worker uses CPU (in three samples of 200 ms running) while the job of
// `img` runs, and returns it; -1 when the job ended first.
pid_t soleBusyWorker(int img);

// True when no worker used CPU over 200 ms: every one has loaded its data and waits.
bool workersIdle();

// Sets the number of workers for the test's lifetime (Engine_SetWorkerCount), then the default.
struct ScopedWorkers {
    explicit ScopedWorkers(int count) : chosen(Engine_SetWorkerCount(count)) {}
    ~ScopedWorkers() { Engine_SetWorkerCount(0); }
    ScopedWorkers(const ScopedWorkers&) = delete;
    ScopedWorkers& operator=(const ScopedWorkers&) = delete;
    int chosen;
};

}  // namespace nsocrtest
