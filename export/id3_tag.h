// The ID3v2.3 tag at the head of an exported MP3: the title, and for a document of
// several pages one chapter per page (the ID3v2 chapter frames CHAP and CTOC), so that
// audio book players can jump from page to page. TagLib renders it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audiobook {

struct Chapter {
    std::string title;           // UTF-8
    std::uint32_t startMs = 0;
    std::uint32_t endMs = 0;
};

// The whole tag, header included. Its size depends only on the texts and the number of
// chapters, never on the times: a tag written with placeholder times can be overwritten
// in place once the times are known.
std::vector<std::uint8_t> Id3v2Tag(const std::string& title, const std::vector<Chapter>& chapters);

}  // namespace audiobook
