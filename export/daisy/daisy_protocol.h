// What the program sends the export helper for a DAISY book: the sentences in reading
// order, each as
//   "S <block> <page> <heading> <bytes>\n" followed by <bytes> bytes of UTF-8 text
// (see daisy::Sentence). The helper answers as for the MP3 (export_protocol.h).
#pragma once

#include "daisy_book.h"

#include <string>
#include <string_view>
#include <vector>

namespace daisy {

std::string EncodeSentences(const std::vector<Sentence>& sentences);

// False when the input is not a sequence of well-formed records.
bool DecodeSentences(std::string_view input, std::vector<Sentence>& sentences);

}  // namespace daisy
