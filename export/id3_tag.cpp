#include "id3_tag.h"

#include <algorithm>

namespace audiobook {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxTocEntries = 255;  // a CTOC counts its entries in one byte

void put32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

void putZeroTerminated(Bytes& out, const std::string& latin1)
{
    out.insert(out.end(), latin1.begin(), latin1.end());
    out.push_back(0);
}

// UTF-8 to UTF-16LE; malformed bytes become U+FFFD.
std::u16string utf16(const std::string& utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = std::uint8_t(utf8[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        std::uint32_t code = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        bool ok = extra >= 0 && i + extra < utf8.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto next = std::uint8_t(utf8[i + k]);
            ok = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!ok || code > 0x10FFFF) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += 1 + extra;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
    }
    return out;
}

// A frame of ID3v2.3: identifier, size (plain 32-bit), two flag bytes, body.
Bytes frame(const char id[4], const Bytes& body)
{
    Bytes out(id, id + 4);
    put32(out, std::uint32_t(body.size()));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A text frame in UTF-16 with byte order mark, which every ID3v2.3 reader understands.
Bytes textFrame(const char id[4], const std::string& text)
{
    Bytes body{1, 0xFF, 0xFE};
    for (char16_t unit : utf16(text)) {
        body.push_back(std::uint8_t(unit & 0xFF));
        body.push_back(std::uint8_t(unit >> 8));
    }
    return frame(id, body);
}

Bytes tocFrame(const std::string& id, bool topLevel, const std::vector<std::string>& children)
{
    Bytes body;
    putZeroTerminated(body, id);
    body.push_back(topLevel ? 0x03 : 0x01);  // top-level, ordered
    body.push_back(std::uint8_t(children.size()));
    for (const std::string& child : children)
        putZeroTerminated(body, child);
    return frame("CTOC", body);
}

Bytes chapterFrame(const std::string& id, const Chapter& chapter)
{
    Bytes body;
    putZeroTerminated(body, id);
    put32(body, chapter.startMs);
    put32(body, chapter.endMs);
    put32(body, 0xFFFFFFFF);  // byte offsets unused: the times count
    put32(body, 0xFFFFFFFF);
    const Bytes title = textFrame("TIT2", chapter.title);
    body.insert(body.end(), title.begin(), title.end());
    return frame("CHAP", body);
}

// The table of contents: one top-level CTOC listing the chapters; beyond 255 chapters it
// lists sub-tables of 255 chapters each.
Bytes contents(const std::vector<std::string>& chapterIds)
{
    if (chapterIds.size() <= kMaxTocEntries)
        return tocFrame("toc", true, chapterIds);
    Bytes out;
    std::vector<std::string> tables;
    for (std::size_t first = 0; first < chapterIds.size(); first += kMaxTocEntries) {
        const std::size_t last = std::min(chapterIds.size(), first + kMaxTocEntries);
        tables.push_back("toc" + std::to_string(tables.size() + 1));
        const Bytes table =
            tocFrame(tables.back(), false, std::vector<std::string>(chapterIds.begin() + first, chapterIds.begin() + last));
        out.insert(out.end(), table.begin(), table.end());
    }
    const Bytes top = tocFrame("toc", true, tables);
    out.insert(out.begin(), top.begin(), top.end());
    return out;
}

}  // namespace

std::vector<std::uint8_t> Id3v2Tag(const std::string& title, const std::vector<Chapter>& chapters)
{
    Bytes frames = textFrame("TIT2", title);
    if (!chapters.empty()) {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < chapters.size(); ++i)
            ids.push_back("ch" + std::to_string(i + 1));
        const Bytes toc = contents(ids);
        frames.insert(frames.end(), toc.begin(), toc.end());
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            const Bytes chapter = chapterFrame(ids[i], chapters[i]);
            frames.insert(frames.end(), chapter.begin(), chapter.end());
        }
    }
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    const auto size = std::uint32_t(frames.size());  // syncsafe: 7 bits a byte
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(std::uint8_t((size >> shift) & 0x7F));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

}  // namespace audiobook
