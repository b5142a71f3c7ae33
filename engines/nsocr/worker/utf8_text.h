// UTF-8 for the readers of files without printed pages: checking it, writing code points, and
// the single-byte code pages German texts come in (decoded here: the sandboxed worker cannot
// load iconv's converter modules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nsocr::worker {

// An explicit line break inside a block (U+2028 LINE SEPARATOR); becomes CR LF in the block.
inline constexpr std::string_view kLineBreak = "\xE2\x80\xA8";

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
bool IsValidUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t c);

enum class CodePage { Latin1, Latin9, Windows1252 };
char32_t FromCodePage(std::uint8_t byte, CodePage page);
std::string DecodeCodePage(std::string_view bytes, CodePage page);
// UTF-16 (little- or big-endian) to UTF-8; unpaired surrogates become U+FFFD.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian);

}  // namespace nsocr::worker
