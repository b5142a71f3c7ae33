/*
 * Frames the message stream between the program and its worker. Each frame is a 4-byte
 * little-endian payload length, one type byte, then the payload. FrameDecoder collects bytes
 * through feed, and next cuts one frame from them at a time. It stops for good on a length above
 * its limit or an unknown type byte. The encode functions build whole frames, apart from the page
 * header, whose pixel bytes must follow it. The parse functions accept a Frame only if its type,
 * exact size and value ranges fit, and return nullopt otherwise.
 */
#include "protocol.h"

#include "nsocr.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace nsocr::proto {

// Block headings and kinds cross the stream as the engine's own numbers, so the limits must match
// nsocr.h.
static_assert(kMaxHeading == NSOCR_MAX_HEADING, "the worker's heading levels are the ABI's");
static_assert(kMaxKind == NSOCR_BLOCK_FIGURE, "the worker's block kinds are the ABI's");

namespace {

// Only the cases listed here pass; a new Type must be added or the decoder fails on it.
bool knownType(std::uint8_t t)
{
    switch (static_cast<Type>(t)) {
    case Type::Ready:
    case Type::InitFailed:
    case Type::Progress:
    case Type::Block:
    case Type::JobEnd:
    case Type::PageFacts:
    case Type::Orientation:
    case Type::Page:
    case Type::Cancel:
    case Type::TurnedPage:
    case Type::DocInfo:
    case Type::DocRequest:
    case Type::DocText:
    case Type::DocFailed:
    case Type::DocTextRequest:
    case Type::DocLayer:
        return true;
    }
    return false;
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The caller must ensure four bytes are readable.
std::uint32_t getU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The results a document worker may give for a file it could not open.
bool openError(std::uint32_t result)
{
    // A non-zero DocInfo result is accepted only if it is one of these.
    switch (result) {
    case NSOCR_ERROR_LOAD_FAILED:
    case NSOCR_ERROR_ENCRYPTED:
    case NSOCR_ERROR_TOO_MANY_PAGES:
    case NSOCR_ERROR_PAGE_TOO_LARGE:
    case NSOCR_ERROR_OUT_OF_MEMORY:
    case NSOCR_ERROR_INTERNAL:
        return true;
    default:
        return false;
    }
}

std::vector<std::uint8_t> header(Type type, std::size_t payloadSize)
{
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + payloadSize);
    // The length field counts the payload only, not the 5-byte header.
    putU32(out, static_cast<std::uint32_t>(payloadSize));
    out.push_back(static_cast<std::uint8_t>(type));
    return out;
}

// The messages whose payload is one number, and those with two.
std::vector<std::uint8_t> encodeNumbers(Type type, std::initializer_list<std::uint32_t> values)
{
    // Four bytes per number, so Cancel carries 4 bytes and a pair carries 8.
    auto out = header(type, 4 * values.size());
    for (std::uint32_t v : values)
        putU32(out, v);
    return out;
}

std::optional<std::uint32_t> parseNumber(const Frame& f, Type type)
{
    if (f.type != type || f.payload.size() != 4)
        return std::nullopt;
    return getU32(f.payload.data());
}

std::optional<JobValue> parsePair(const Frame& f, std::initializer_list<Type> types)
{
    // The payload must be exactly two numbers: the job first, then the value.
    if (std::find(types.begin(), types.end(), f.type) == types.end() || f.payload.size() != 8)
        return std::nullopt;
    return JobValue{getU32(f.payload.data()), getU32(f.payload.data() + 4)};
}

}  // namespace

void FrameDecoder::feed(const std::uint8_t* data, std::size_t size)
{
    // Once failed, the decoder drops all further input.
    if (failed_ || size == 0)
        return;
    // When every buffered frame has been read, the buffer is simply emptied.
    if (pos_ > 0 && pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    } else if (pos_ > 65536 && pos_ * 2 > buf_.size()) {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
    }
    buf_.insert(buf_.end(), data, data + size);
}

FrameDecoder::Status FrameDecoder::next(Frame& out)
{
    if (failed_)
        return Status::Error;
    const std::size_t avail = buf_.size() - pos_;
    if (avail < kHeaderSize)
        return Status::NeedMore;
    const std::uint8_t* p = buf_.data() + pos_;
    const std::size_t len = getU32(p);
    // The length is judged before its payload arrives, so a bogus header fails at once instead of
    // buffering up to 4 GiB. The failure is permanent: later calls to next return Error.
    if (len > maxPayload_ || !knownType(p[4])) {
        failed_ = true;
        buf_.clear();
        pos_ = 0;
        return Status::Error;
    }
    if (avail < kHeaderSize + len)
        return Status::NeedMore;
    out.type = static_cast<Type>(p[4]);
    out.payload.assign(p + kHeaderSize, p + kHeaderSize + len);
    // Only whole frames advance the position; on NeedMore the partial frame waits for more input.
    pos_ += kHeaderSize + len;
    return Status::Frame;
}

std::vector<std::uint8_t> encode(Type type, std::string_view payload)
{
    auto out = header(type, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> encodeJobValue(Type type, std::uint32_t job, std::uint32_t value)
{
    return encodeNumbers(type, {job, value});
}

std::vector<std::uint8_t> encodeCancel(std::uint32_t job) { return encodeNumbers(Type::Cancel, {job}); }

std::vector<std::uint8_t> encodeInitFailed(std::uint32_t code) { return encodeNumbers(Type::InitFailed, {code}); }

std::vector<std::uint8_t> encodePageFacts(const PageFactsMsg& facts)
{
    return encodeNumbers(Type::PageFacts, {facts.job, facts.index, facts.quarters, facts.flags});
}

std::vector<std::uint8_t> encodeBlock(std::uint32_t job, std::uint32_t page, const TextBlock& block)
{
    // The payload holds job, page, heading and kind (16 bytes), then the text with no length
    // prefix; the text runs to the end of the frame.
    auto out = header(Type::Block, 16 + block.text.size());
    putU32(out, job);
    putU32(out, page);
    putU32(out, block.heading);
    putU32(out, block.kind);
    out.insert(out.end(), block.text.begin(), block.text.end());
    return out;
}

std::vector<std::uint8_t> encodeOrientation(const OrientationMsg& decision)
{
    return encodeNumbers(Type::Orientation, {decision.job, decision.index, decision.quarters, decision.fraktur});
}

std::vector<std::uint8_t> encodePageHeader(const PageMsg& page)
{
    // Multiplied in size_t so that large sides do not wrap in 32 bits.
    const std::size_t pixels = std::size_t(page.width) * page.height;
    const bool turned = page.turn != kTurnDetect;
    // The declared length counts width × height pixel bytes that this header leaves out; they must
    // be sent right after it. A turned page uses its own type and puts the turn value first.
    auto out = header(turned ? Type::TurnedPage : Type::Page, (turned ? 4 : 0) + kPageFieldsSize + pixels);
    if (turned)
        putU32(out, page.turn);
    for (std::uint32_t v : {page.job, page.index, page.count, page.width, page.height, page.ppi})
        putU32(out, v);
    return out;
}

std::optional<std::uint32_t> parseU32(const Frame& f) { return parseNumber(f, Type::InitFailed); }

std::optional<JobValue> parseJobValue(const Frame& f) { return parsePair(f, {Type::Progress, Type::JobEnd}); }

std::optional<std::uint32_t> parseCancel(const Frame& f) { return parseNumber(f, Type::Cancel); }

std::optional<BlockMsg> parseBlock(const Frame& f)
{
    if (f.type != Type::Block || f.payload.size() < 16)
        return std::nullopt;
    BlockMsg b;
    b.job = getU32(f.payload.data());
    b.page = getU32(f.payload.data() + 4);
    b.block.heading = getU32(f.payload.data() + 8);
    b.block.kind = getU32(f.payload.data() + 12);
    if (b.block.heading > kMaxHeading || b.block.kind > kMaxKind)
        return std::nullopt;
    // The text is everything after the fixed 16 bytes.
    b.block.text.assign(reinterpret_cast<const char*>(f.payload.data()) + 16, f.payload.size() - 16);
    return b;
}

std::optional<PageMsg> parsePage(Frame&& f)
{
    const std::size_t turnSize = f.type == Type::TurnedPage ? 4 : 0;
    if ((f.type != Type::Page && f.type != Type::TurnedPage) || f.payload.size() < turnSize + kPageFieldsSize)
        return std::nullopt;
    const std::uint8_t* p = f.payload.data() + turnSize;
    PageMsg m;
    if (turnSize > 0)
        m.turn = getU32(f.payload.data());
    m.job = getU32(p);
    m.index = getU32(p + 4);
    m.count = getU32(p + 8);
    m.width = getU32(p + 12);
    m.height = getU32(p + 16);
    m.ppi = getU32(p + 20);
    // The index must fall below the count, both sides must lie in 1..kMaxSide, and the turn may
    // not exceed kTurnDecide.
    if (m.count == 0 || m.index >= m.count || m.width == 0 || m.height == 0 ||
        m.width > kMaxSide || m.height > kMaxSide || m.turn > kTurnDecide)
        return std::nullopt;
    const std::size_t fields = turnSize + kPageFieldsSize;
    // The pixels must fill the rest exactly: for a 2 × 3 page, 6 bytes after the fields.
    if (f.payload.size() - fields != std::size_t(m.width) * m.height)
        return std::nullopt;
    // Removing the fields and then moving the vector hands the pixels over without copying them;
    // the Frame is consumed.
    f.payload.erase(f.payload.begin(), f.payload.begin() + static_cast<std::ptrdiff_t>(fields));
    m.pixels = std::move(f.payload);
    return m;
}

std::optional<PageFactsMsg> parsePageFacts(const Frame& f)
{
    if (f.type != Type::PageFacts || f.payload.size() != 16)
        return std::nullopt;
    const std::uint8_t* p = f.payload.data();
    PageFactsMsg m{getU32(p), getU32(p + 4), getU32(p + 8), getU32(p + 12)};
    if (m.quarters > 3)
        return std::nullopt;
    return m;
}

std::optional<OrientationMsg> parseOrientation(const Frame& f)
{
    if (f.type != Type::Orientation || f.payload.size() != 16)
        return std::nullopt;
    const std::uint8_t* p = f.payload.data();
    OrientationMsg m{getU32(p), getU32(p + 4), getU32(p + 8), getU32(p + 12)};
    if (m.quarters > 3 || m.fraktur > 1)
        return std::nullopt;
    return m;
}

std::vector<std::uint8_t> encodeDocInfo(const DocInfoMsg& info)
{
    // Title and author are cut to kMaxMeta bytes, which parseDocInfo also enforces.
    const std::string_view title = std::string_view(info.title).substr(0, kMaxMeta);
    const std::string_view author = std::string_view(info.author).substr(0, kMaxMeta);
    // 16 is result, page count and the two text lengths; each page adds 12 for width, height and
    // flags. A failure result travels alone in 4 bytes.
    const std::size_t size = info.result == 0 ? 16 + 12 * info.pages.size() + title.size() + author.size() : 4;
    auto out = header(Type::DocInfo, size);
    putU32(out, info.result);
    if (info.result != 0)
        return out;
    putU32(out, static_cast<std::uint32_t>(info.pages.size()));
    for (const DocPageFacts& p : info.pages)
        for (std::uint32_t v : {p.width, p.height, p.flags})
            putU32(out, v);
    for (const std::string_view text : {title, author}) {
        putU32(out, static_cast<std::uint32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

std::vector<std::uint8_t> encodeDocRequest(std::uint32_t page) { return encodeNumbers(Type::DocRequest, {page}); }

std::vector<std::uint8_t> encodeDocTextRequest(std::uint32_t page)
{
    return encodeNumbers(Type::DocTextRequest, {page});
}

std::optional<std::uint32_t> parseDocTextRequest(const Frame& f) { return parseNumber(f, Type::DocTextRequest); }

static std::vector<std::uint8_t> encodeTextBlocks(Type type, const DocTextMsg& text)
{
    // 8 bytes for page and block count; each block adds heading, kind and length (12) plus its
    // text.
    std::size_t size = 8;
    for (const TextBlock& b : text.blocks)
        size += 12 + b.text.size();
    auto out = header(type, size);
    putU32(out, text.page);
    putU32(out, static_cast<std::uint32_t>(text.blocks.size()));
    for (const TextBlock& b : text.blocks) {
        putU32(out, b.heading);
        putU32(out, b.kind);
        putU32(out, static_cast<std::uint32_t>(b.text.size()));
        out.insert(out.end(), b.text.begin(), b.text.end());
    }
    return out;
}

std::vector<std::uint8_t> encodeDocText(const DocTextMsg& text) { return encodeTextBlocks(Type::DocText, text); }
std::vector<std::uint8_t> encodeDocLayer(const DocTextMsg& text) { return encodeTextBlocks(Type::DocLayer, text); }

std::vector<std::uint8_t> encodeDocFailed(std::uint32_t page, std::uint32_t result)
{
    return encodeNumbers(Type::DocFailed, {page, result});
}

std::optional<DocInfoMsg> parseDocInfo(const Frame& f)
{
    if (f.type != Type::DocInfo || f.payload.size() < 4)
        return std::nullopt;
    const std::uint8_t* p = f.payload.data();
    DocInfoMsg m;
    m.result = getU32(p);
    if (m.result != 0)
        return f.payload.size() == 4 && openError(m.result) ? std::optional(m) : std::nullopt;
    if (f.payload.size() < 8)
        return std::nullopt;
    const std::uint32_t count = getU32(p + 4);
    // 1 to kMaxDocumentPages pages, and the page table must fit in the payload.
    if (count == 0 || count > kMaxDocumentPages || f.payload.size() < 8 + 12 * std::size_t(count))
        return std::nullopt;
    // The title and the author follow the pages, each exactly as long as it says.
    std::size_t pos = 8 + 12 * std::size_t(count);
    for (std::string* text : {&m.title, &m.author}) {
        // pos never exceeds the size here, so the subtraction cannot wrap.
        if (f.payload.size() - pos < 4)
            return std::nullopt;
        const std::size_t len = getU32(p + pos);
        pos += 4;
        if (len > kMaxMeta || f.payload.size() - pos < len)
            return std::nullopt;
        text->assign(reinterpret_cast<const char*>(p + pos), len);
        pos += len;
    }
    // Bytes left over after the author make the frame invalid.
    if (pos != f.payload.size())
        return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* q = p + 8 + 12 * std::size_t(i);
        DocPageFacts page{getU32(q), getU32(q + 4), getU32(q + 8)};
        if (page.width == 0 || page.height == 0 || page.width > kMaxSide || page.height > kMaxSide ||
            (page.flags & ~(kPageHasText | kPagePart)) != 0)
            return std::nullopt;
        m.pages.push_back(page);
    }
    return m;
}

std::optional<std::uint32_t> parseDocRequest(const Frame& f) { return parseNumber(f, Type::DocRequest); }

static std::optional<DocTextMsg> parseTextBlocks(Type type, const Frame& f)
{
    if (f.type != type || f.payload.size() < 8)
        return std::nullopt;
    const std::uint8_t* p = f.payload.data();
    const std::size_t size = f.payload.size();
    DocTextMsg m;
    m.page = getU32(p);
    const std::uint32_t count = getU32(p + 4);
    std::size_t pos = 8;
    // The count is not bounded in advance, but each block needs 12 bytes, so a count larger than
    // the payload allows ends in nullopt.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size - pos < 12)
            return std::nullopt;
        const std::uint32_t heading = getU32(p + pos);
        const std::uint32_t kind = getU32(p + pos + 4);
        const std::size_t len = getU32(p + pos + 8);
        pos += 12;
        if (heading > kMaxHeading || kind > kMaxKind || size - pos < len)
            return std::nullopt;
        m.blocks.push_back({std::string(reinterpret_cast<const char*>(p + pos), len), heading, kind});
        pos += len;
    }
    // The blocks must end exactly at the end of the payload.
    if (pos != size)
        return std::nullopt;
    return m;
}

std::optional<DocTextMsg> parseDocText(const Frame& f) { return parseTextBlocks(Type::DocText, f); }
std::optional<DocTextMsg> parseDocLayer(const Frame& f) { return parseTextBlocks(Type::DocLayer, f); }

std::optional<JobValue> parseDocFailed(const Frame& f) { return parsePair(f, {Type::DocFailed}); }

}  // namespace nsocr::proto
