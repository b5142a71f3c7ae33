// The worker's end of the socket to the library: a reader thread decodes incoming frames into
// an inbox (pages and cancel requests, in order), while the recognising thread sends replies.
#pragma once

#include "common/protocol.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace nsocr::worker {

struct InboxItem {
    enum class Kind { Page, Cancel, Closed } kind = Kind::Closed;
    proto::PageMsg page;  // Kind::Page
    std::uint32_t job = 0;
};

class Channel {
public:
    explicit Channel(int fd);
    ~Channel();  // joins the reader thread (it ends when the library closes its end)

    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void startReading();
    bool send(const std::vector<std::uint8_t>& frame);
    InboxItem pop();  // blocks; Kind::Closed once the stream has ended or failed

    // Highest job id the library asked to cancel; read by the recognition's cancel check.
    std::uint32_t cancelledJob() const { return cancelled_.load(); }
    // The library has closed its end (or sent garbage): nobody waits for results any more.
    bool closed() const { return closed_.load(); }

private:
    void readLoop();
    void push(InboxItem item);

    int fd_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<InboxItem> inbox_;
    std::atomic<std::uint32_t> cancelled_{0};
    std::atomic<bool> closed_{false};
};

}  // namespace nsocr::worker
