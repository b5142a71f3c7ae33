#include "document_source.h"

#include "image_io.h"

#include "nsocr.h"
#include "text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nsocr {
namespace {

using namespace std::chrono_literals;

// Parsing a long document can take a while; a file that keeps the parser busy longer than
// this is given up (NSOCR_ERROR_OPEN_TIMEOUT). The worker's CPU budget for opening is the same.
constexpr auto kOpenTimeout = 120s;
constexpr auto kPollSlice = 20ms;
// Descriptors the worker's start-up may not overwrite are below this.
constexpr int kFirstFreeFd = 10;

int openFile(const std::string& path, int& fd)
{
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (raw < 0)
        return errno == ENOENT || errno == ENOTDIR ? NSOCR_ERROR_FILE_NOT_FOUND : NSOCR_ERROR_LOAD_FAILED;
    fd = ::fcntl(raw, F_DUPFD_CLOEXEC, kFirstFreeFd);
    ::close(raw);
    if (fd < 0)
        return NSOCR_ERROR_LOAD_FAILED;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        ::close(fd);
        fd = -1;
        return NSOCR_ERROR_LOAD_FAILED;
    }
    return 0;
}

}  // namespace

int DocumentSource::open(const std::string& path, std::shared_ptr<DocumentSource>& out)
{
    int fd = -1;
    if (const int rc = openFile(path, fd); rc != 0)
        return rc;
    std::shared_ptr<DocumentSource> doc(new DocumentSource(fd));
    proto::DocInfoMsg info;
    if (const int rc = doc->startWorker(info); rc != 0)
        return rc;
    doc->pages_ = std::move(info.pages);
    doc->title_ = std::move(info.title);
    doc->author_ = std::move(info.author);
    for (const proto::DocPageFacts& page : doc->pages_)
        doc->text_.push_back((page.flags & proto::kPageHasText) != 0 ? kHasText : kUnknown);
    out = std::move(doc);
    return 0;
}

DocumentSource::~DocumentSource()
{
    worker_.reset();
    ::close(fileFd_);
}

// Starts a document worker on the file and reads what it found.
int DocumentSource::startWorker(proto::DocInfoMsg& info)
{
    auto worker = WorkerProcess::start(fileFd_);
    if (!worker)
        return NSOCR_ERROR_WORKER_START;
    proto::Frame frame;
    switch (worker->read(frame, std::chrono::duration_cast<std::chrono::milliseconds>(kOpenTimeout))) {
    case WorkerProcess::ReadStatus::Frame:
        break;
    case WorkerProcess::ReadStatus::Timeout:
        worker->kill();
        return NSOCR_ERROR_OPEN_TIMEOUT;
    case WorkerProcess::ReadStatus::Closed:
    case WorkerProcess::ReadStatus::Malformed:
        worker->kill();
        return NSOCR_ERROR_WORKER_DIED;
    }
    // An answer that does not hold (no pages, more than the limit, sizes beyond the limits,
    // an unknown result) comes from a worker the file has taken over: a damaged file.
    auto parsed = proto::parseDocInfo(frame);
    if (!parsed) {
        worker->kill();
        return NSOCR_ERROR_LOAD_FAILED;
    }
    if (parsed->result != 0)
        return static_cast<int>(parsed->result);
    info = std::move(*parsed);
    worker_ = std::move(worker);
    return 0;
}

int DocumentSource::fetch(int index, PixPtr& pix, std::vector<Block>& blocks,
                          const std::function<bool()>& abort)
{
    std::lock_guard lock(mutex_);
    pix.reset();
    blocks.clear();
    if (index < 0 || index >= pageCount())
        return NSOCR_ERROR_INVALID_PARAMETER;
    return request(proto::encodeDocRequest(static_cast<std::uint32_t>(index)), index, pix, blocks, abort);
}

int DocumentSource::hasText(int index)
{
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= pageCount())
        return NSOCR_ERROR_INVALID_PARAMETER;
    auto& known = text_[static_cast<std::size_t>(index)];
    if (known == kUnknown) {
        PixPtr pix;
        std::vector<Block> blocks;
        const auto frame = proto::encodeDocTextRequest(static_cast<std::uint32_t>(index));
        if (const int rc = request(frame, index, pix, blocks, {}); rc != 0)
            return rc;
    }
    return known == kHasText ? 1 : 0;
}

// Sends one request for page `index` to the worker (started anew when it has ended) and
// reads the answer.
int DocumentSource::request(const std::vector<std::uint8_t>& frame, int index, PixPtr& pix,
                            std::vector<Block>& blocks, const std::function<bool()>& abort)
{
    if (worker_ && worker_->exited())
        worker_.reset();
    if (!worker_) {
        proto::DocInfoMsg info;
        if (const int rc = startWorker(info); rc != 0)
            return rc;
    }
    if (!worker_->send(frame.data(), frame.size())) {
        worker_->kill();
        worker_.reset();
        return NSOCR_ERROR_WORKER_DIED;
    }
    const int rc = receive(index, pix, blocks, abort);
    if (rc != 0 && rc != NSOCR_ERROR_LOAD_FAILED) {
        worker_->kill();  // it may still be working on the page: a new one serves the next request
        worker_.reset();
    }
    return rc;
}

int DocumentSource::receive(int index, PixPtr& pix, std::vector<Block>& blocks,
                            const std::function<bool()>& abort)
{
    const auto page = static_cast<std::uint32_t>(index);
    for (;;) {
        if (abort && abort())
            return NSOCR_ERROR_CANCELLED;
        proto::Frame frame;
        switch (worker_->read(frame, kPollSlice)) {
        case WorkerProcess::ReadStatus::Timeout:
            continue;
        case WorkerProcess::ReadStatus::Closed:
        case WorkerProcess::ReadStatus::Malformed:
            return NSOCR_ERROR_WORKER_DIED;
        case WorkerProcess::ReadStatus::Frame:
            break;
        }
        if (auto text = proto::parseDocText(frame); text && text->page == page) {
            for (const proto::TextBlock& b : text->blocks)
                blocks.push_back({utf8ToUtf16(b.text), static_cast<int>(b.heading), static_cast<int>(b.kind)});
            text_[static_cast<std::size_t>(index)] = blocks.empty() ? kNoText : kHasText;
            return 0;
        }
        if (auto layer = proto::parseDocLayer(frame); layer && layer->page == page && blocks.empty()) {
            for (const proto::TextBlock& b : layer->blocks)
                blocks.push_back({utf8ToUtf16(b.text), static_cast<int>(b.heading), static_cast<int>(b.kind)});
            continue;  // the rendering follows
        }
        if (auto failed = proto::parseDocFailed(frame); failed && failed->job == page)
            return failed->value == NSOCR_ERROR_LOAD_FAILED ? NSOCR_ERROR_LOAD_FAILED : NSOCR_ERROR_INTERNAL;
        if (auto rendered = proto::parsePage(std::move(frame)); rendered && rendered->index == page) {
            text_[static_cast<std::size_t>(index)] = blocks.empty() ? kNoText : kHasText;
            pix = pixFromMessage(*rendered);
            return pix ? 0 : NSOCR_ERROR_OUT_OF_MEMORY;
        }
        return NSOCR_ERROR_WORKER_DIED;  // an answer that does not fit the request
    }
}

}  // namespace nsocr
