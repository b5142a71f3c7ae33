/*
 * Feeds the worker's recognising thread from the socket: a reader thread decodes frames into a
 * locked inbox that pop drains in order, while send writes replies. Cancels also raise cancelled_,
 * and the end of the stream leaves a lasting Closed item.
 */
#include "channel.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace nsocr::worker {

Channel::Channel(int fd) : fd_(fd) {}

// Shutting the socket down makes the reader's blocking read return, so the join below cannot wait
// forever.
Channel::~Channel()
{
    ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable())
        reader_.join();
}

void Channel::startReading()
{
    reader_ = std::thread([this] { readLoop(); });
}

bool Channel::send(const std::vector<std::uint8_t>& frame)
{
    std::size_t done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL turns a vanished peer into a failed send rather than a SIGPIPE; short sends
        // loop on the rest.
        ssize_t n = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void Channel::push(InboxItem item)
{
    {
        std::lock_guard lock(mutex_);
        inbox_.push_back(std::move(item));
    }
    cv_.notify_one();
}

InboxItem Channel::pop()
{
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !inbox_.empty(); });
    InboxItem item = std::move(inbox_.front());
    if (item.kind != InboxItem::Kind::Closed)
        inbox_.pop_front();  // Closed stays, so every later pop sees it too
    return item;
}

void Channel::readLoop()
{
    proto::FrameDecoder decoder;
    std::vector<std::uint8_t> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        decoder.feed(buf.data(), static_cast<std::size_t>(n));
        proto::Frame frame;
        proto::FrameDecoder::Status st;
        while ((st = decoder.next(frame)) == proto::FrameDecoder::Status::Frame) {
            if (auto job = proto::parseCancel(frame)) {
                // The id only ever rises: a cancel for job 5 that arrives after job 7 leaves 7.
                std::uint32_t prev = cancelled_.load();
                while (*job > prev && !cancelled_.compare_exchange_weak(prev, *job)) {
                }
                push({InboxItem::Kind::Cancel, {}, *job});
            } else if (auto page = proto::parsePage(std::move(frame))) {
                const std::uint32_t job = page->job;
                push({InboxItem::Kind::Page, std::move(*page), job});
            } else {
                // An unknown frame ends reading, just as a decoding error does.
                st = proto::FrameDecoder::Status::Error;
                break;
            }
        }
        if (st == proto::FrameDecoder::Status::Error)
            break;
    }
    // Set before Closed is queued, so whoever pops Closed already sees closed() as true.
    closed_.store(true);
    push({InboxItem::Kind::Closed, {}, 0});
}

}  // namespace nsocr::worker
