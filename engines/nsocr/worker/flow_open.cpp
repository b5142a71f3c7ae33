#include "flow_formats.h"
#include "nsocr.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace nsocr::worker {
namespace {

std::string lowerHead(const std::uint8_t* data, std::size_t size, std::size_t length)
{
    std::string head(reinterpret_cast<const char*>(data), std::min(size, length));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head;
}

FlowKind zipKind(const std::uint8_t* data, std::size_t size)
{
    ZipInput zip(data, size);
    if (!zip.ok())
        return FlowKind::None;
    if (zip.has("mimetype")) {
        const std::optional<std::string> type = zip.read("mimetype");
        if (type && type->starts_with("application/epub+zip"))
            return FlowKind::Epub;
        if (type && type->starts_with("application/vnd.oasis.opendocument.text"))
            return FlowKind::Odt;
    }
    if (zip.has("[Content_Types].xml") && zip.has("word/document.xml"))
        return FlowKind::Docx;
    if (zip.has("META-INF/container.xml"))
        return FlowKind::Epub;  // an EPUB without its mimetype entry
    return FlowKind::None;
}

// Text where no byte is a control character other than white space (UTF-16 with its mark
// aside, whose zero bytes are letters' halves).
bool looksLikeText(const std::uint8_t* data, std::size_t size)
{
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)))
        return true;
    const std::size_t sample = std::min<std::size_t>(size, 64 * 1024);
    return std::none_of(data, data + sample, [](std::uint8_t c) {
        return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
    });
}

}  // namespace

FlowKind DetectFlowKind(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 4)
        return FlowKind::None;
    if (data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4)
        return zipKind(data, size);
    std::string head = lowerHead(data, size, 1024);
    if (head.starts_with("\xef\xbb\xbf"))
        head.erase(0, 3);
    const std::size_t start = head.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && head.compare(start, 5, "{\\rtf") == 0)
        return FlowKind::Rtf;
    if (!looksLikeText(data, size))
        return FlowKind::None;
    if (start != std::string::npos && head[start] == '<' &&
        (head.find("<!doctype html") != std::string::npos || head.find("<html") != std::string::npos))
        return FlowKind::Html;
    return FlowKind::Text;
}

int OpenFlowDocument(FlowKind kind, const std::uint8_t* data, std::size_t size, std::unique_ptr<Document>& doc)
{
    FlowBuilder out;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int rc = NSOCR_ERROR_LOAD_FAILED;
    switch (kind) {
    case FlowKind::Epub:
    case FlowKind::Docx:
    case FlowKind::Odt: {
        ZipInput zip(data, size);
        if (!zip.ok())
            return NSOCR_ERROR_LOAD_FAILED;
        rc = kind == FlowKind::Epub ? ReadEpub(zip, out) : kind == FlowKind::Docx ? ReadDocx(zip, out) : ReadOdt(zip, out);
        if (zip.exceeded())
            rc = NSOCR_ERROR_LOAD_FAILED;
        break;
    }
    case FlowKind::Rtf:
        rc = ReadRtf(bytes, out);
        break;
    case FlowKind::Html:
        rc = ReadHtml(bytes, out);
        break;
    case FlowKind::Text:
        rc = ReadPlainText(bytes, out);
        break;
    case FlowKind::None:
        break;
    }
    return rc != 0 ? rc : out.finish(doc);
}

}  // namespace nsocr::worker
