#include "durable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace audiobook {

int WriteFileDurably(const std::string& path, std::string_view bytes, FileMode mode)
{
    const int flags = O_WRONLY | O_CLOEXEC | (mode == FileMode::New ? O_CREAT | O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    for (std::size_t done = 0; done < bytes.size() && !error;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n >= 0)
            done += std::size_t(n);
        else if (errno != EINTR)
            error = errno;
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    return error;
}

}  // namespace audiobook
