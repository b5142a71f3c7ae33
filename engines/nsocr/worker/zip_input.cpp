#include "zip_input.h"

#include <zip.h>

#include <vector>

namespace nsocr::worker {
namespace {

struct FileCloser {
    void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PercentDecoded(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

ZipInput::ZipInput(const std::uint8_t* data, std::size_t size)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source) {
        archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!archive_)
            zip_source_free(source);
    }
    zip_error_fini(&error);
}

ZipInput::~ZipInput()
{
    if (archive_)
        zip_discard(archive_);
}

bool ZipInput::has(const std::string& name) const
{
    return archive_ && zip_name_locate(archive_, name.c_str(), 0) >= 0;
}

std::optional<std::string> ZipInput::read(const std::string& name)
{
    if (!archive_ || exceeded_)
        return std::nullopt;
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
    if (index < 0)
        return std::nullopt;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!file)
        return std::nullopt;  // encrypted or of an unknown compression
    // Read what the stream holds, not what the directory declares, up to the caps.
    std::string out;
    std::vector<char> buf(64 * 1024);
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buf.data(), buf.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        out.append(buf.data(), static_cast<std::size_t>(n));
        total_ += static_cast<std::size_t>(n);
        if (out.size() > kMaxZipEntry || total_ > kMaxZipTotal) {
            exceeded_ = true;
            return std::nullopt;
        }
    }
    return out;
}

std::string ResolveZipPath(const std::string& base, const std::string& href)
{
    std::string target = href.substr(0, href.find_first_of("#?"));
    target = PercentDecoded(target);
    std::vector<std::string> parts;
    if (!target.starts_with('/')) {
        const std::size_t slash = base.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash);
        std::size_t start = 0;
        while (start < folder.size()) {
            const std::size_t end = std::min(folder.find('/', start), folder.size());
            parts.push_back(folder.substr(start, end - start));
            start = end + 1;
        }
    }
    std::size_t start = 0;
    while (start <= target.size()) {
        const std::size_t end = std::min(target.find('/', start), target.size());
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

}  // namespace nsocr::worker
