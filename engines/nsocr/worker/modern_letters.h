// Letters of old print as the reader knows them today.
#pragma once

#include <string>
#include <string_view>

namespace nsocr::worker {

// The UTF-8 text with the long s read as s and the ligatures of Fraktur and old print spelled
// out (ﬀ ﬁ ﬂ ﬃ ﬄ as ff fi fl ffi ffl, ﬅ and ﬆ as st), the r rotunda as r. Everything else is
// kept byte for byte, broken sequences included.
std::string ModernLetters(std::string_view utf8);

}  // namespace nsocr::worker
