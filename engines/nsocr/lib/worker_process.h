// The recognition worker as seen from the library: a child process (bin/nsocr-worker beside
// this library) started without a shell, with OMP_THREAD_LIMIT=1, holding one end of a
// stream socket as fd 3. Only the thread that owns a job talks to it while the job runs.
#pragma once

#include "common/protocol.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace nsocr {

class WorkerProcess {
public:
    enum class ReadStatus { Frame, Timeout, Closed, Malformed };
    using Clock = std::chrono::steady_clock;

    ~WorkerProcess();  // closes the socket, gives the worker a moment to exit, kills and reaps it
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Starts the worker. nullptr when it could not be started. With a document descriptor,
    // the worker serves that open file in document mode instead of recognising.
    static std::unique_ptr<WorkerProcess> start(int documentFd = -1);

    // Waits for the worker to load its data: 0, NSOCR_ERROR_LANGUAGE_DATA or
    // NSOCR_ERROR_WORKER_START. `abort` is polled while waiting; true gives up with
    // NSOCR_ERROR_CANCELLED. Once the worker was seen ready, answers 0 at once.
    int waitReady(std::chrono::milliseconds timeout, const std::function<bool()>& abort = {});

    // Sends all bytes; polls `abort` while the socket is full. False on failure or abort.
    bool send(const void* data, std::size_t size, const std::function<bool()>& abort = {});

    // Reads one frame, waiting at most `timeout`.
    ReadStatus read(proto::Frame& frame, std::chrono::milliseconds timeout);

    bool ready() const { return ready_; }  // seen to have loaded its data
    bool exited();  // the process has ended (reaped then)
    void kill();    // SIGKILL and reap
    void terminate();  // SIGKILL now; reaped later by kill() or the destructor
    pid_t pid() const { return pid_; }

private:
    WorkerProcess(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    bool reap(bool block);

    pid_t pid_;
    int fd_;
    bool reaped_ = false;
    bool ready_ = false;
    proto::FrameDecoder decoder_;
};

// Path of the worker executable: nsocr-worker in the directory of this library.
std::string workerPath();

}  // namespace nsocr
