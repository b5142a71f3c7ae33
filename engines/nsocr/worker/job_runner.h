// The worker's main loop: takes pages from the channel, recognises each (or, when asked, first
// decides how it lies), and reports progress, blocks and the end of every job. A job ends after
// its last page, at its first failure, or when it is cancelled; later pages of an ended job are
// dropped.
#pragma once

#include "channel.h"
#include "recognizer.h"

#include <cstdint>

namespace nsocr::worker {

class JobRunner {
public:
    JobRunner(Channel& channel, Recognizer& recognizer) : channel_(channel), recognizer_(recognizer) {}
    void run();  // returns when the library has closed the channel

private:
    bool handlePage(proto::PageMsg& page);
    bool endJob(std::uint32_t job, std::uint32_t result);
    bool ended(std::uint32_t job) const { return job <= lastEnded_; }

    Channel& channel_;
    Recognizer& recognizer_;
    std::uint32_t lastEnded_ = 0;  // job ids rise, so every job up to this one has ended
};

}  // namespace nsocr::worker
