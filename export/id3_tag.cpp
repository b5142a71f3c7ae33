#include "id3_tag.h"

#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>

namespace audiobook {
namespace {

constexpr std::size_t kMaxTocEntries = 255;  // a CTOC counts its entries in one byte
constexpr unsigned int kNoOffset = 0xFFFFFFFF;  // byte offsets unused: the times count

TagLib::ByteVector id(const std::string& text) { return TagLib::ByteVector(text.data(), unsigned(text.size())); }

// A text frame in UTF-16 with byte order mark, which every ID3v2.3 reader understands.
TagLib::ID3v2::Frame* textFrame(const char* frameId, const std::string& utf8)
{
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(frameId, 4), TagLib::String::UTF16);
    frame->setText(TagLib::String(utf8, TagLib::String::UTF8));
    return frame;
}

TagLib::ID3v2::Frame* tocFrame(const std::string& elementId, bool topLevel, const std::vector<std::string>& children)
{
    TagLib::ByteVectorList list;
    for (const std::string& child : children)
        list.append(id(child));
    auto* frame = new TagLib::ID3v2::TableOfContentsFrame(id(elementId), list);
    frame->setIsTopLevel(topLevel);
    frame->setIsOrdered(true);
    return frame;
}

// The table of contents: one top-level CTOC listing the chapters; beyond 255 chapters it
// lists sub-tables of 255 chapters each.
void addContents(TagLib::ID3v2::Tag& tag, const std::vector<std::string>& chapterIds)
{
    if (chapterIds.size() <= kMaxTocEntries) {
        tag.addFrame(tocFrame("toc", true, chapterIds));
        return;
    }
    std::vector<std::string> tables;
    for (std::size_t first = 0; first < chapterIds.size(); first += kMaxTocEntries)
        tables.push_back("toc" + std::to_string(tables.size() + 1));
    tag.addFrame(tocFrame("toc", true, tables));
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const std::size_t first = t * kMaxTocEntries;
        const std::size_t last = std::min(chapterIds.size(), first + kMaxTocEntries);
        tag.addFrame(tocFrame(tables[t], false,
                              std::vector<std::string>(chapterIds.begin() + std::ptrdiff_t(first),
                                                       chapterIds.begin() + std::ptrdiff_t(last))));
    }
}

}  // namespace

std::vector<std::uint8_t> Id3v2Tag(const std::string& title, const std::vector<Chapter>& chapters)
{
    TagLib::ID3v2::Tag tag;  // owns the frames added to it
    tag.addFrame(textFrame("TIT2", title));
    if (!chapters.empty()) {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < chapters.size(); ++i)
            ids.push_back("ch" + std::to_string(i + 1));
        addContents(tag, ids);
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            TagLib::ID3v2::FrameList embedded;
            embedded.append(textFrame("TIT2", chapters[i].title));
            tag.addFrame(new TagLib::ID3v2::ChapterFrame(id(ids[i]), chapters[i].startMs, chapters[i].endMs, kNoOffset,
                                                         kNoOffset, embedded));
        }
    }
    // A new tag gets the same padding however its times read, so its size depends on the
    // texts and the number of chapters only.
    const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v3);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace audiobook
