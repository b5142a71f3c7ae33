#include "sandbox.h"

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace nsocr::worker::sandbox {
namespace {

// Calls refused once the worker is locked down: opening files (by any path or handle),
// sockets and their connections, starting programs, changing the file system, io_uring
// (which opens files beside the system calls), tracing other processes. Names this
// architecture lacks (open on arm64) are skipped.
constexpr const char* kRefused[] = {
    "open", "openat", "openat2", "creat", "open_by_handle_at", "name_to_handle_at",
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    "execve", "execveat",
    "mkdir", "mkdirat", "rmdir", "unlink", "unlinkat", "rename", "renameat", "renameat2",
    "link", "linkat", "symlink", "symlinkat", "mknod", "mknodat", "truncate",
    "chmod", "fchmodat", "chown", "lchown", "fchownat", "utime", "utimes", "utimensat", "futimesat",
    "mount", "umount2", "pivot_root", "chroot", "setxattr", "lsetxattr", "removexattr", "lremovexattr",
    "io_uring_setup", "io_uring_enter", "io_uring_register",
    "ptrace", "process_vm_readv", "process_vm_writev",
    "memfd_create", "userfaultfd", "perf_event_open", "bpf", "keyctl", "add_key", "request_key",
};

struct FilterDeleter {
    void operator()(scmp_filter_ctx ctx) const noexcept { seccomp_release(ctx); }
};
using Filter = std::unique_ptr<void, FilterDeleter>;

long cpuSecondsUsed()
{
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1;
}

bool allowCpu(long seconds)
{
    const rlim_t soft = static_cast<rlim_t>(std::min(cpuSecondsUsed() + seconds, kTotalCpuSeconds));
    const rlimit cpu{soft, static_cast<rlim_t>(kTotalCpuSeconds)};
    return ::setrlimit(RLIMIT_CPU, &cpu) == 0;
}

}  // namespace

bool limitResources()
{
    if (kMemoryLimited) {
        const rlimit memory{kMemoryLimit, kMemoryLimit};
        if (::setrlimit(RLIMIT_DATA, &memory) != 0)
            return false;
    }
    return allowCpu(kOpenCpuSeconds);
}

void allowPageCpu()
{
    allowCpu(kPageCpuSeconds);
}

bool lockDown()
{
    Filter filter(seccomp_init(SCMP_ACT_ALLOW));
    if (!filter)
        return false;
    for (const char* name : kRefused) {
        const int nr = seccomp_syscall_resolve_name(name);
        if (nr == __NR_SCMP_ERROR)
            continue;
        if (seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), nr, 0) != 0)
            return false;
    }
    // Signals only to itself: no other process of the user is reached.
    if (seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), SCMP_SYS(kill), 1,
                         SCMP_A0(SCMP_CMP_NE, static_cast<scmp_datum_t>(::getpid()))) != 0)
        return false;
    return seccomp_load(filter.get()) == 0;
}

}  // namespace nsocr::worker::sandbox
