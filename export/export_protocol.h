// What the program and its export helper (bin/pagevox-export) say to each other.
//
// The program writes the blocks to the helper's standard input, each as
//   "B <page> <bytes>\n" followed by <bytes> bytes of UTF-8 text,
// and closes it. The helper answers on its standard output, one line each:
//   "progress <per mille>"   after each block
//   "error <errno> <text>"   the file could not be written (errno 0: another failure)
//   "done"                   the MP3 file is complete, synced and closed
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace audiobook {

struct Block {
    int page = 1;      // 1-based page of the document
    std::string text;  // UTF-8, as read aloud
};

std::string EncodeBlocks(const std::vector<Block>& blocks);

// False when the input is not a sequence of well-formed records.
bool DecodeBlocks(std::string_view input, std::vector<Block>& blocks);

}  // namespace audiobook
