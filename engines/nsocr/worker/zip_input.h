// A zip archive read from bytes in memory (libzip), for the e-book and office formats. Every
// entry is unpacked within a cap, and all of them together within another, whatever sizes the
// archive declares: a zip bomb ends as a damaged file, not as the worker out of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct zip;

namespace nsocr::worker {

inline constexpr std::size_t kMaxZipEntry = 64u * 1024 * 1024;
inline constexpr std::size_t kMaxZipTotal = 256u * 1024 * 1024;

// Named parts of a file (a zip archive's entries): what the readers of e-book and office
// files take their XML from.
class Parts {
public:
    virtual ~Parts() = default;
    virtual bool has(const std::string& name) const = 0;
    // The part's bytes; nullopt when it is missing or cannot be read.
    virtual std::optional<std::string> read(const std::string& name) = 0;
};

class ZipInput : public Parts {
public:
    // Opens the archive; ok() tells whether it could be read.
    ZipInput(const std::uint8_t* data, std::size_t size);
    ~ZipInput() override;
    ZipInput(const ZipInput&) = delete;
    ZipInput& operator=(const ZipInput&) = delete;

    bool ok() const { return archive_ != nullptr; }
    bool has(const std::string& name) const override;
    // The entry's bytes; nullopt when it is missing, encrypted, damaged or past a cap (then
    // exceeded() says so).
    std::optional<std::string> read(const std::string& name) override;
    bool exceeded() const { return exceeded_; }

private:
    zip* archive_ = nullptr;
    std::size_t total_ = 0;
    bool exceeded_ = false;
};

// A path inside the archive resolved against the folder of the entry that names it: "a/b.opf"
// and "../c.xhtml" give "c.xhtml"; a URL's fragment and query are dropped, %XX decoded.
std::string ResolveZipPath(const std::string& base, const std::string& href);
// A URL's part with its %XX escapes decoded.
std::string PercentDecoded(const std::string& s);

}  // namespace nsocr::worker
