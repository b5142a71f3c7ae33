// A helper program run by a test (pulseaudio, parec). Started with
// posix_spawn rather than fork, so that ThreadSanitizer builds, which do not
// support fork in a threaded process, can run these tests too.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace testenv {

class ChildProcess {
public:
    // Runs argv[0], searched in PATH, with this process's environment changed
    // by `env` (an empty value removes the variable). Standard output is kept
    // when captureOutput is set, standard error goes to errorLog (or nowhere).
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 bool captureOutput, const std::string& errorLog = "/dev/null");
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running();
    // Terminates the program (SIGTERM, then SIGKILL after 5 s) and reaps it.
    void stop();
    // Kills the program at once (SIGKILL), as a crash would end it, and reaps it.
    void kill();
    // Standard output received so far.
    std::vector<char> output();

private:
    pid_t pid_ = -1;
    int outputFd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<char> output_;
};

}  // namespace testenv
