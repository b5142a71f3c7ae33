// An opened document as the library holds it: the open file, the worker in document mode that
// parsed it, and what that worker told about its pages. The library never parses the file
// itself; it asks the worker for one page at a time (its text layer or its rendering).
#pragma once

#include "common/protocol.h"
#include "page.h"
#include "text.h"
#include "worker_process.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nsocr {

class DocumentSource {
public:
    // Opens the file and has a document worker parse it: 0 and `out` set, or an error
    // (NSOCR_ERROR_FILE_NOT_FOUND, _LOAD_FAILED, _OPEN_TIMEOUT, _ENCRYPTED, _TOO_MANY_PAGES,
    // _PAGE_TOO_LARGE, _WORKER_START, _WORKER_DIED).
    static int open(const std::string& path, std::shared_ptr<DocumentSource>& out);
    ~DocumentSource();

    DocumentSource(const DocumentSource&) = delete;
    DocumentSource& operator=(const DocumentSource&) = delete;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    // The title and the author the file names (UTF-8); empty where it names none.
    const std::string& title() const { return title_; }
    const std::string& author() const { return author_; }
    const proto::DocPageFacts& page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    // 1 when the page carries a text layer, 0 when it does not, or an error. A page not read
    // yet has its text layer read now.
    int hasText(int index);

    // One page: for a page with a text layer its blocks (pix stays empty), otherwise its
    // rendering; for a page whose text layer does not hold its text (it covers little of
    // what the page prints) both, the blocks to keep where recognition misses their lines.
    // `abort` is polled while waiting; true ends the worker and gives NSOCR_ERROR_CANCELLED
    // (a later fetch starts a new one). 0 or an error.
    int fetch(int index, PixPtr& pix, std::vector<Block>& blocks, const std::function<bool()>& abort);

private:
    explicit DocumentSource(int fileFd) : fileFd_(fileFd) {}
    int startWorker(proto::DocInfoMsg& info);
    int receive(int index, PixPtr& pix, std::vector<Block>& blocks, const std::function<bool()>& abort);
    int request(const std::vector<std::uint8_t>& frame, int index, PixPtr& pix, std::vector<Block>& blocks,
                const std::function<bool()>& abort);

    const int fileFd_;  // kept open, so the document stays readable if the file is removed
    std::vector<proto::DocPageFacts> pages_;
    std::string title_, author_;
    std::mutex mutex_;  // one fetch at a time
    std::unique_ptr<WorkerProcess> worker_;
    // What is known of each page's text layer: it is read when its page is asked for.
    enum TextState : signed char { kUnknown = -1, kNoText = 0, kHasText = 1 };
    std::vector<TextState> text_;
};

}  // namespace nsocr
