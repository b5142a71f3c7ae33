#include "document_server.h"

#include "document.h"
#include "nsocr.h"
#include "pdf_document.h"
#include "sandbox.h"
#include "transfer_code.h"
#include "xml_input.h"

#include <cerrno>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nsocr::worker {
namespace {

// The file's bytes, mapped read-only for the life of the document.
class Mapping {
public:
    Mapping() = default;
    void map(int fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
            return;
        void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED)
            return;
        data_ = static_cast<const std::uint8_t*>(p);
        size_ = static_cast<std::size_t>(st.st_size);
    }
    ~Mapping()
    {
        if (data_)
            ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

bool sendAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool sendFrame(int fd, const std::vector<std::uint8_t>& frame)
{
    return sendAll(fd, frame.data(), frame.size());
}

bool sendRendering(int fd, std::uint32_t index, std::uint32_t count, PIX* pix)
{
    proto::PageMsg msg;
    msg.index = index;
    msg.count = count;
    msg.width = static_cast<std::uint32_t>(pixGetWidth(pix));
    msg.height = static_cast<std::uint32_t>(pixGetHeight(pix));
    msg.ppi = static_cast<std::uint32_t>(std::max(0, pixGetXRes(pix)));
    if (!sendFrame(fd, proto::encodePageHeader(msg)))
        return false;
    std::vector<std::uint8_t> row(msg.width);
    const l_int32 wpl = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    for (std::uint32_t y = 0; y < msg.height; ++y) {
        const l_uint32* line = data + y * wpl;
        for (std::uint32_t x = 0; x < msg.width; ++x)
            row[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
        if (!sendAll(fd, row.data(), row.size()))
            return false;
    }
    return true;
}

// Resolution a page read from its text layer is rendered at to look for a transfer code:
// enough for the codes printed on bills, a quarter of the pixels of a page to recognise.
constexpr double kLookDpi = 150;

// The transfer code of a page read from its text layer, after the layer's blocks: that page
// is not rendered for recognition, so it is rendered here for the code alone.
void addTransferCode(Document& doc, int index, std::vector<proto::TextBlock>& blocks)
{
    if (PixPtr pix = doc.renderToLook(index, kLookDpi))
        if (std::optional<std::string> code = FindTransferCode(pix.get()))
            blocks.push_back({std::move(*code), 0, NSOCR_BLOCK_TRANSFER});
}

// A page's text layer (DocText), or for a page without one its rendering; a page whose text
// layer does not hold its text gets the layer's lines (DocLayer) and its rendering (the
// recognition worker looks for its transfer code). A text request (`textOnly`) is answered
// with the text layer alone, none for a page without one.
bool answer(int fd, Document& doc, std::uint32_t page, bool textOnly)
{
    const auto count = static_cast<std::uint32_t>(doc.pageCount());
    if (page >= count)
        return sendFrame(fd, proto::encodeDocFailed(page, NSOCR_ERROR_INVALID_PARAMETER));
    const int index = static_cast<int>(page);
    Document::TextLayer layer = doc.textLayer(index, !textOnly);
    if (!textOnly && !layer.blocks.empty() && layer.whole)
        addTransferCode(doc, index, layer.blocks);
    if ((!layer.blocks.empty() && layer.whole) || textOnly)
        return sendFrame(fd, proto::encodeDocText({page, std::move(layer.blocks)}));
    if (!layer.blocks.empty() && !sendFrame(fd, proto::encodeDocLayer({page, std::move(layer.blocks)})))
        return false;
    PixPtr pix = doc.render(index);
    if (!pix || pixGetDepth(pix.get()) != 8 ||
        !pageFits(static_cast<std::uint64_t>(pixGetWidth(pix.get())), static_cast<std::uint64_t>(pixGetHeight(pix.get()))))
        return sendFrame(fd, proto::encodeDocFailed(page, NSOCR_ERROR_LOAD_FAILED));
    return sendRendering(fd, page, count, pix.get());
}

// Limits, maps the file and locks the process down before any of its bytes are parsed.
int enterSandbox(int fileFd, Mapping& file, std::shared_ptr<void>& pdfReady)
{
    if (!sandbox::limitResources())
        return NSOCR_ERROR_INTERNAL;
    file.map(fileFd);
    ::close(fileFd);
    pdfReady = preparePdfForSandbox();
    PrepareTransferCodeScan();
    PrepareXmlForSandbox();
    if (!sandbox::lockDown())
        return NSOCR_ERROR_INTERNAL;  // no parsing without the sandbox
    sandbox::probe("document");
    return file.data() ? 0 : NSOCR_ERROR_LOAD_FAILED;
}

}  // namespace

int serveDocument(int socketFd, int fileFd)
{
    Mapping file;
    std::shared_ptr<void> pdfReady;
    std::unique_ptr<Document> doc;
    proto::DocInfoMsg info;
    int rc = enterSandbox(fileFd, file, pdfReady);
    if (rc == 0)
        rc = openDocument(file.data(), file.size(), doc);
    info.result = static_cast<std::uint32_t>(rc);
    if (doc) {
        for (int i = 0; i < doc->pageCount(); ++i)
            info.pages.push_back(doc->facts(i));
        info.title = doc->title();
        info.author = doc->author();
    }
    if (!sendFrame(socketFd, proto::encodeDocInfo(info)) || !doc)
        return 0;

    proto::FrameDecoder decoder;
    std::vector<std::uint8_t> buf(4096);
    for (;;) {
        const ssize_t n = ::read(socketFd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        decoder.feed(buf.data(), static_cast<std::size_t>(n));
        proto::Frame frame;
        proto::FrameDecoder::Status st;
        while ((st = decoder.next(frame)) == proto::FrameDecoder::Status::Frame) {
            sandbox::allowPageCpu();
            const auto page = proto::parseDocRequest(frame);
            const auto textPage = proto::parseDocTextRequest(frame);
            if (!page && !textPage)
                return 1;
            if (!answer(socketFd, *doc, page ? *page : *textPage, !page))
                return 1;
        }
        if (st == proto::FrameDecoder::Status::Error)
            return 1;
    }
}

}  // namespace nsocr::worker
