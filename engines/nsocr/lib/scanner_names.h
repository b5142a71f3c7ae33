// The list of scanner names as the engine hands it out: one UTF-16 text, names separated
// by ','. Pure functions, free of SANE, so they can be tested and fuzzed on their own.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nsocr {

// SANE strings carry no declared encoding: UTF-8 when the bytes are valid UTF-8,
// otherwise Latin-1.
std::u16string decodeSaneString(std::string_view bytes);

// "vendor model" of each device, joined by ','. A ',' or a control character inside a
// name becomes ' ', so that every name stays one entry; an empty vendor or model is left
// out, and a name left empty becomes "Scanner", so that no entry is lost when the list
// is split again.
std::u16string joinScannerNames(const std::vector<std::pair<std::string, std::string>>& vendorModel);

}  // namespace nsocr
