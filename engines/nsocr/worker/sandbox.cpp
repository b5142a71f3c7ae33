#include "sandbox.h"

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#ifdef NSOCR_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace nsocr::worker::sandbox {
namespace {

// The calls a locked-down worker may make. Found by running both kinds of worker over the
// test documents and pages (PDFs with and without text layers, TIFFs, PNGs, broken and
// oversized files) under `strace -f` and listing every call each made after its lock: poppler,
// leptonica and the image libraries, Tesseract, the C and C++ runtimes and the worker's own
// code need memory, their threads, reading and writing the descriptors the worker already holds
// (its channel and stderr), time and the machine's memory size (sysinfo, for the image
// libraries). Beside what was seen: mremap (realloc of large blocks), close, sched_yield,
// sleeping (the tests' slow pages) and rt_sigreturn (any signal handler). Everything else fails
// with EPERM: opening any file or socket (by path, by handle or by taking another process'
// descriptor with pidfd_open and pidfd_getfd), starting programs, new processes and namespaces
// (fork, unshare), changing the file system, ioctl (TIOCSTI would type into a terminal),
// signalling, limiting or tracing other processes. (Tesseract looks for a zone file named
// "noname" in the working directory on every page: refused, it reads the page as it would
// without one.) Names this architecture lacks are skipped.
constexpr const char* kAllowed[] = {
    // memory
    "brk", "mmap", "munmap", "mremap", "mprotect", "madvise",
    // descriptors already held
    "read", "write", "sendto", "shutdown", "close",
    // threads, waiting, ending
    "futex", "set_robust_list", "rseq", "sched_yield", "nanosleep", "clock_nanosleep",
    "restart_syscall", "exit", "exit_group",
    // its own facts, time, the machine's memory
    "getpid", "getrusage", "clock_gettime", "gettimeofday", "sysinfo",
    // signal handling within the process
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn",
};

#ifdef NSOCR_SANITIZED
// What the sanitizers' runtimes call after the lock on top of that, seen the same way in the
// AddressSanitizer build: their thread bookkeeping (gettid, sched_getaffinity, sigaltstack) and
// creating their report file under log_path when a report is written (open and openat for
// creating a file to write only: reading any file stays refused).
constexpr const char* kSanitizerAllowed[] = {
    "gettid", "sched_getaffinity", "sigaltstack",
};
#endif

struct FilterDeleter {
    void operator()(scmp_filter_ctx ctx) const noexcept { seccomp_release(ctx); }
};
using Filter = std::unique_ptr<void, FilterDeleter>;

// The process the probe tries to reach: the worker's parent, taken before the lock (getppid is
// refused after it).
pid_t probeTarget = -1;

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

bool allowAll(scmp_filter_ctx filter, const char* const* names, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const int nr = seccomp_syscall_resolve_name(names[i]);
        if (nr != __NR_SCMP_ERROR && seccomp_rule_add(filter, SCMP_ACT_ALLOW, nr, 0) != 0)
            return false;
    }
    return true;
}

// The calls allowed only with some arguments.
bool allowWithArguments(scmp_filter_ctx filter)
{
    const auto self = static_cast<scmp_datum_t>(::getpid());
    const auto thread = static_cast<scmp_datum_t>(CLONE_THREAD);
    return
        // New threads, no new processes. glibc asks clone3 first, whose flags lie in memory the
        // filter cannot see: "not implemented" makes it fall back to clone.
        seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, thread, thread)) == 0 &&
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
        // Signals (raise, abort) and resource limits only for itself.
        seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, self)) == 0 &&
        seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, self)) == 0 &&
        seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_EQ, 0)) == 0 &&
        seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_EQ, self)) == 0;
}

#ifdef NSOCR_SANITIZED
bool allowSanitizers(scmp_filter_ctx filter)
{
    // Cache what the runtime would read from /proc after the lock (its memory map).
    __sanitizer_sandbox_arguments args{};
    __sanitizer_sandbox_on_notify(&args);
    const auto mask = static_cast<scmp_datum_t>(O_ACCMODE | O_CREAT);
    const auto create = static_cast<scmp_datum_t>(O_WRONLY | O_CREAT);
    return allowAll(filter, kSanitizerAllowed, std::size(kSanitizerAllowed)) &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, mask, create)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, mask, create)) == 0;
}
#endif

const char* errorName(long result, int err)
{
    if (result >= 0)
        return "0";
    const char* name = ::strerrorname_np(err);
    return name ? name : "?";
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
    Filter filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)));
    if (!filter || seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1) != 0)
        return false;
    if (!allowAll(filter.get(), kAllowed, std::size(kAllowed)) || !allowWithArguments(filter.get()))
        return false;
#ifdef NSOCR_SANITIZED
    if (!allowSanitizers(filter.get()))
        return false;
#endif
    probeTarget = ::getppid();
    return seccomp_load(filter.get()) == 0;
}

void probe(const char* worker)
{
    const char* path = std::getenv("NSOCR_SANDBOX_PROBE");
    if (!path || !*path)
        return;
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    const int fileErr = errno;
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int sockErr = errno;
    std::fprintf(stderr, "nsocr-worker sandbox probe: open=%s socket=%s\n", errorName(file, fileErr),
                 errorName(sock, sockErr));
    if (file >= 0)
        ::close(file);
    if (sock >= 0)
        ::close(sock);

    // Each call chosen so that, allowed, it would succeed or fail with another error than EPERM.
    const pid_t parent = probeTarget;
    std::string line = std::string("nsocr-worker sandbox calls, ") + worker + " worker:";
    auto note = [&line](const char* name, long result) {
        const int err = errno;
        line += ' ';
        line += name;
        line += '=';
        line += errorName(result, err);
    };
    errno = 0;
    const long pidfd = ::syscall(SYS_pidfd_open, parent, 0);
    note("pidfd_open", pidfd);
    note("pidfd_getfd", ::syscall(SYS_pidfd_getfd, pidfd >= 0 ? pidfd : -1, 0, 0));
    note("pidfd_send_signal", ::syscall(SYS_pidfd_send_signal, -1, 0, nullptr, 0));
    if (pidfd >= 0)
        ::close(static_cast<int>(pidfd));
    note("kill", ::kill(parent, 0));
    note("tgkill", ::syscall(SYS_tgkill, parent, parent, 0));
    note("tkill", ::syscall(SYS_tkill, parent, 0));
    siginfo_t info{};
    info.si_code = SI_QUEUE;
    info.si_pid = ::getpid();
    note("rt_sigqueueinfo", ::syscall(SYS_rt_sigqueueinfo, parent, 0, &info));
    rlimit limit{};
    note("prlimit64", ::prlimit(parent, RLIMIT_NOFILE, nullptr, &limit));
    const char byte = '\n';
    note("ioctl-TIOCSTI", ::ioctl(STDIN_FILENO, TIOCSTI, &byte));
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    note("fork", child);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    note("unshare", ::unshare(0));
    char* const argv[] = {const_cast<char*>("nsocr-none"), nullptr};
    note("execve", ::execve("/nonexistent/nsocr-none", argv, argv + 1));
    note("ptrace", ::ptrace(PTRACE_PEEKDATA, parent, nullptr, nullptr));
    int pair[2];
    note("socketpair", ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    // Allowed: its own signals and limits, and a thread.
    note("kill-self", ::kill(::getpid(), 0));
    note("prlimit64-self", ::prlimit(0, RLIMIT_NOFILE, nullptr, &limit));
    long threadResult = -1;
    errno = 0;
    try {
        std::thread([] {}).join();
        threadResult = 0;
    } catch (const std::system_error& e) {
        errno = e.code().value();
    }
    note("thread", threadResult);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace nsocr::worker::sandbox
