#include "worker_process.h"

#include "nsocr.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nsocr {
namespace {

constexpr int kWorkerFd = 3;
constexpr int kDocumentFd = 4;

// Owns a file descriptor until released.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() { int f = fd; fd = -1; return f; }
};

// A posix_spawn object (file actions or attributes), initialised and destroyed with its scope.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
struct SpawnObject {
    T a;
    SpawnObject() { Init(&a); }
    ~SpawnObject() { Destroy(&a); }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
};
using SpawnActions = SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// The caller's environment with OMP_THREAD_LIMIT=1 in place of any value it had: OpenMP
// threads make Tesseract several times slower on few cores.
std::vector<std::string> workerEnvironment()
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0)
            env.emplace_back(*e);
    env.emplace_back("OMP_THREAD_LIMIT=1");
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int msLeft(WorkerProcess::Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WorkerProcess::Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::string workerPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&workerPath), &info) == 0 || !info.dli_fname)
        return {};
    std::string lib = info.dli_fname;
    const auto slash = lib.rfind('/');
    return (slash == std::string::npos ? std::string(".") : lib.substr(0, slash)) + "/nsocr-worker";
}

std::unique_ptr<WorkerProcess> WorkerProcess::start(int documentFd)
{
    const std::string path = workerPath();
    int sv[2];
    if (path.empty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return nullptr;
    Fd ours(sv[0]), theirs(sv[1]);

    SpawnActions actions;
    SpawnAttributes attributes;
    // The child gets the socket as fd 3 and no other descriptor of the host program. Its stdin
    // and stdout are /dev/null; its stderr stays the program's (a log or the journal) unless
    // that is a terminal, which it never gets: it could type into it (TIOCSTI). It runs in a
    // session of its own, without a controlling terminal, out of the program's process group.
    const bool document = documentFd >= 0;
    const bool quiet = ::isatty(STDERR_FILENO) == 1;
    if (posix_spawn_file_actions_adddup2(&actions.a, theirs.fd, kWorkerFd) != 0 ||
        (document && posix_spawn_file_actions_adddup2(&actions.a, documentFd, kDocumentFd) != 0) ||
        posix_spawn_file_actions_addopen(&actions.a, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&actions.a, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
        (quiet && posix_spawn_file_actions_adddup2(&actions.a, STDOUT_FILENO, STDERR_FILENO) != 0) ||
        posix_spawn_file_actions_addclosefrom_np(&actions.a, (document ? kDocumentFd : kWorkerFd) + 1) != 0 ||
        posix_spawnattr_setflags(&attributes.a, POSIX_SPAWN_SETSID) != 0)
        return nullptr;

    std::vector<std::string> args{path, "--fd", std::to_string(kWorkerFd)};
    if (document) {
        args.emplace_back("--document");
        args.emplace_back(std::to_string(kDocumentFd));
    }
    std::vector<std::string> env = workerEnvironment();
    auto argv = pointers(args);
    auto envp = pointers(env);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions.a, &attributes.a, argv.data(), envp.data()) != 0)
        return nullptr;
    ::fcntl(ours.fd, F_SETFL, ::fcntl(ours.fd, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<WorkerProcess>(new WorkerProcess(pid, ours.release()));
}

WorkerProcess::~WorkerProcess()
{
    ::shutdown(fd_, SHUT_RDWR);  // the worker sees the end of its input and exits
    ::close(fd_);
    for (int i = 0; i < 50 && !reap(false); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    if (!reaped_)
        kill();
}

int WorkerProcess::waitReady(std::chrono::milliseconds timeout, const std::function<bool()>& abort)
{
    if (ready_)
        return 0;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (abort && abort())
            return NSOCR_ERROR_CANCELLED;
        proto::Frame f;
        switch (read(f, std::chrono::milliseconds(20))) {
        case ReadStatus::Timeout:
            continue;
        case ReadStatus::Frame:
            if (f.type == proto::Type::Ready) {
                ready_ = true;
                return 0;
            }
            if (auto code = proto::parseU32(f); code && *code == NSOCR_ERROR_LANGUAGE_DATA)
                return NSOCR_ERROR_LANGUAGE_DATA;
            return NSOCR_ERROR_WORKER_START;
        case ReadStatus::Closed:
        case ReadStatus::Malformed:
            return NSOCR_ERROR_WORKER_START;
        }
    }
    return NSOCR_ERROR_WORKER_START;
}

bool WorkerProcess::send(const void* data, std::size_t size, const std::function<bool()>& abort)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (abort && abort())
                return false;
            pollfd pfd{fd_, POLLOUT, 0};
            ::poll(&pfd, 1, 20);
            continue;
        }
        return false;
    }
    return true;
}

WorkerProcess::ReadStatus WorkerProcess::read(proto::Frame& frame, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        switch (decoder_.next(frame)) {
        case proto::FrameDecoder::Status::Frame:
            return ReadStatus::Frame;
        case proto::FrameDecoder::Status::Error:
            return ReadStatus::Malformed;
        case proto::FrameDecoder::Status::NeedMore:
            break;
        }
        pollfd pfd{fd_, POLLIN, 0};
        const int r = ::poll(&pfd, 1, msLeft(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return ReadStatus::Timeout;
        std::uint8_t buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return ReadStatus::Closed;
        decoder_.feed(buf, static_cast<std::size_t>(n));
    }
}

bool WorkerProcess::reap(bool block)
{
    if (reaped_)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_ || (r < 0 && errno == ECHILD))
        reaped_ = true;
    return reaped_;
}

bool WorkerProcess::exited()
{
    return reap(false);
}

void WorkerProcess::terminate()
{
    if (!reaped_)
        ::kill(pid_, SIGKILL);
}

void WorkerProcess::kill()
{
    if (!reaped_)
        ::kill(pid_, SIGKILL);
    reap(true);
}

}  // namespace nsocr
