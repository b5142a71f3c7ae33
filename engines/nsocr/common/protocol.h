// Messages between libnsocr and its recognition worker, carried over one stream socket.
//
// A frame is a 4-byte little-endian payload length, a 1-byte message type, then the payload.
// Payload fields are little-endian 32-bit integers, byte strings and pixel rows in the order
// the encode functions below write them. Decoding never trusts the peer: a frame longer than
// kMaxPayload, an unknown type or a payload that does not match its type is rejected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nsocr::proto {

// Largest payload accepted: an 8-bit A3 page at 600 dpi (about 70 MB) with room to spare.
inline constexpr std::size_t kMaxPayload = 96u * 1024 * 1024;
inline constexpr std::uint32_t kMaxSide = 20000;  // pixels on one side of a page
inline constexpr std::size_t kHeaderSize = 5;
inline constexpr std::size_t kPageFieldsSize = 24;  // the u32 fields before a page's pixels
inline constexpr std::uint32_t kMaxDocumentPages = 20000;  // pages of one opened document

enum class Type : std::uint8_t {
    // worker -> library
    Ready = 1,       // data loaded; no payload
    InitFailed = 2,  // u32 error code
    Progress = 3,    // u32 job, u32 percent of the whole job
    Block = 4,       // u32 job, u32 page (index in the job), u32 heading level (0 to kMaxHeading),
                     // u32 kind (0 to kMaxKind), UTF-8 text of one block (see TextBlock)
    JobEnd = 5,      // u32 job, u32 result (0 or an NSOCR_ERROR_*)
    PageFacts = 8,   // u32 job, u32 page index, u32 quarter turns made, u32 NSOCR_PAGE_* flags
    Orientation = 9, // u32 job, u32 page index, u32 quarter turns decided, u32 1 when set in
                     // Fraktur (answers kTurnDecide)
    // library -> worker
    Page = 16,       // u32 job, u32 index, u32 count, u32 width, u32 height, u32 ppi, pixels
    Cancel = 17,     // u32 job
    TurnedPage = 18, // u32 turn (see kTurnDecide), then the payload of Page
    // document server (a worker started with --document) <-> library
    DocInfo = 20,     // u32 result (0 or an NSOCR_ERROR_*); on 0: u32 count, then per page
                      // u32 width, u32 height (pixels at the rendering resolution), u32 flags
                      // (kPageHasText only where it is known at once; a text layer is read
                      // when its page is asked for); then, where the file names them, the
                      // title and the author, each a u32 length and UTF-8 (at most kMaxMeta)
    DocRequest = 21,  // u32 page: its text layer (DocText) or its rendered pixels (a Page frame)
    DocText = 22,     // u32 page, u32 block count, per block u32 heading level, u32 kind, u32
                      // length and UTF-8 text
    DocFailed = 23,   // u32 page, u32 result: the page could not be rendered
    DocTextRequest = 24,  // u32 page: its text layer alone (a DocText, without blocks for a page
                          // that has none)
    DocLayer = 25,    // as DocText: the lines of a text layer that does not hold the page's text
                      // (it covers little of what the page prints); the page's rendering follows
};

// What a worker does about a page's orientation (the `turn` of a TurnedPage). 0..3: reads the
// page turned that many quarters clockwise, without detecting how it lies and as set in Latin
// letters (a turned page that reads far worse than the untouched one is read untouched, as
// after a detection).
inline constexpr std::uint32_t kTurnDetect = 4;  // detects the orientation, then reads: a Page
// Detects the orientation and the script and answers with Orientation at once; a page that
// stays as it lies in Latin letters is not read (its job ends, or the next page follows), a page
// to turn or set in Fraktur is read.
inline constexpr std::uint32_t kTurnDecide = 5;

// A block's heading level: 0 for body text, 1 (largest) to kMaxHeading for a heading.
inline constexpr std::uint32_t kMaxHeading = 3;
// A block's kind: NSOCR_BLOCK_* of nsocr.h, the last of them NSOCR_BLOCK_FIGURE.
inline constexpr std::uint32_t kMaxKind = 4;

// DocInfo page flags
inline constexpr std::uint32_t kPageHasText = 1;  // the page carries a text layer
// The page is a part of a file without printed pages (an office file, a text), cut at a
// paragraph's end: the program calls it a section, not a page.
inline constexpr std::uint32_t kPagePart = 2;

struct Frame {
    Type type;
    std::vector<std::uint8_t> payload;
};

// An 8-bit grey page, row by row without padding.
struct PageMsg {
    std::uint32_t job = 0;
    std::uint32_t index = 0;
    std::uint32_t count = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t ppi = 0;
    std::uint32_t turn = kTurnDetect;  // anything else travels as a TurnedPage
    std::vector<std::uint8_t> pixels;
};

struct JobValue {  // Progress, JobEnd and Cancel carry a job id and (except Cancel) a value
    std::uint32_t job = 0;
    std::uint32_t value = 0;
};

struct PageFactsMsg {  // what recognition found out about one page
    std::uint32_t job = 0;
    std::uint32_t index = 0;
    std::uint32_t quarters = 0;  // quarter turns clockwise made before reading: 0..3
    std::uint32_t flags = 0;     // NSOCR_PAGE_* of nsocr.h
};

struct OrientationMsg {  // a worker's decision on how a page lies
    std::uint32_t job = 0;
    std::uint32_t index = 0;
    std::uint32_t quarters = 0;  // quarter turns clockwise to make: 0..3
    std::uint32_t fraktur = 0;   // 1: set in Fraktur, read by the decider whatever the turn
};

// One block of text and what it is on the page. Its text, UTF-8, by its kind:
// - text (0): its lines joined by CR LF;
// - a table: its rows joined by CR LF, a row's cells by TAB, the first row the header row (no
//   cell holds a TAB, CR or LF);
// - a letter's head: five fields parted by TAB: the sender's name as printed, the recipient's
//   lines joined by LF, the date as printed, the subject (without its label), and every line of
//   the head in print order joined by LF; a field the letter lacks is empty;
// - a transfer code: the payload of the EPC QR code as decoded, its lines joined by LF;
// - a figure: empty.
struct TextBlock {
    std::string text;
    std::uint32_t heading = 0;  // 0: body text; 1 to kMaxHeading: a heading of that level
    std::uint32_t kind = 0;     // NSOCR_BLOCK_*
    bool operator==(const TextBlock&) const = default;
};

struct BlockMsg {
    std::uint32_t job = 0;
    std::uint32_t page = 0;
    TextBlock block;
};

struct DocPageFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t flags = 0;
};

// Bytes of a document's title or author.
inline constexpr std::size_t kMaxMeta = 1024;

struct DocInfoMsg {
    std::uint32_t result = 0;
    std::vector<DocPageFacts> pages;  // empty unless result is 0
    std::string title, author;        // as the file names them; empty where it does not
};

struct DocTextMsg {
    std::uint32_t page = 0;
    std::vector<TextBlock> blocks;
};

// Splits a byte stream into frames. Feed it whatever arrived; take frames with next().
// After an error every later call fails too: the stream cannot be resynchronised.
class FrameDecoder {
public:
    enum class Status { Frame, NeedMore, Error };

    explicit FrameDecoder(std::size_t maxPayload = kMaxPayload) : maxPayload_(maxPayload) {}

    void feed(const std::uint8_t* data, std::size_t size);
    Status next(Frame& out);
    bool failed() const { return failed_; }

private:
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;  // start of the first unread byte in buf_
    std::size_t maxPayload_;
    bool failed_ = false;
};

std::vector<std::uint8_t> encode(Type type, std::string_view payload = {});
std::vector<std::uint8_t> encodeJobValue(Type type, std::uint32_t job, std::uint32_t value);
std::vector<std::uint8_t> encodeCancel(std::uint32_t job);
std::vector<std::uint8_t> encodeBlock(std::uint32_t job, std::uint32_t page, const TextBlock& block);
std::vector<std::uint8_t> encodeInitFailed(std::uint32_t code);
std::vector<std::uint8_t> encodePageFacts(const PageFactsMsg& facts);
std::vector<std::uint8_t> encodeOrientation(const OrientationMsg& decision);
// Header and page fields only; the caller sends width * height pixel bytes after it. A page
// whose `turn` is not kTurnDetect becomes a TurnedPage.
std::vector<std::uint8_t> encodePageHeader(const PageMsg& page);
std::vector<std::uint8_t> encodeDocInfo(const DocInfoMsg& info);
std::vector<std::uint8_t> encodeDocRequest(std::uint32_t page);
std::vector<std::uint8_t> encodeDocTextRequest(std::uint32_t page);
std::vector<std::uint8_t> encodeDocText(const DocTextMsg& text);
std::vector<std::uint8_t> encodeDocLayer(const DocTextMsg& text);
std::vector<std::uint8_t> encodeDocFailed(std::uint32_t page, std::uint32_t result);

// Payload parsers: nullopt when the payload does not match the message's layout.
std::optional<std::uint32_t> parseU32(const Frame& f);
std::optional<JobValue> parseJobValue(const Frame& f);
std::optional<std::uint32_t> parseCancel(const Frame& f);
std::optional<BlockMsg> parseBlock(const Frame& f);  // also nullopt for a heading above kMaxHeading
std::optional<PageFactsMsg> parsePageFacts(const Frame& f);  // also nullopt for quarters above 3
std::optional<OrientationMsg> parseOrientation(const Frame& f);  // also nullopt for quarters above 3, fraktur above 1
// A Page or a TurnedPage (nullopt for a turn above kTurnDecide).
std::optional<PageMsg> parsePage(Frame&& f);
// At least one page and at most kMaxDocumentPages, each within kMaxSide; a failure only with
// one of the errors of opening a document (nullopt for any other result).
std::optional<DocInfoMsg> parseDocInfo(const Frame& f);
std::optional<std::uint32_t> parseDocRequest(const Frame& f);
std::optional<std::uint32_t> parseDocTextRequest(const Frame& f);
std::optional<DocTextMsg> parseDocText(const Frame& f);  // headings as for parseBlock
std::optional<DocTextMsg> parseDocLayer(const Frame& f);
std::optional<JobValue> parseDocFailed(const Frame& f);  // job = page, value = result

}  // namespace nsocr::proto
