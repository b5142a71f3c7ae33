// Writing a whole file and syncing it to disk before it counts as written. Plain C++:
// the program's text file and the helper's DAISY documents share it.
#pragma once

#include <string>
#include <string_view>

namespace audiobook {

enum class FileMode {
    Existing,  // the file exists (a temporary made for it): its contents are replaced
    New,       // the file is created and must not exist yet (EEXIST otherwise)
};

// Writes the bytes, syncs and closes the file. Returns 0 or an errno value.
int WriteFileDurably(const std::string& path, std::string_view bytes, FileMode mode);

}  // namespace audiobook
