// The document worker's sandbox. The worker parses untrusted files (PDFs and pictures from
// the internet), so it runs with limits: its memory (RLIMIT_DATA, which since Linux 4.7 counts
// every private writable mapping, so a decompression bomb fails its allocation instead of
// taking the desktop's memory), its CPU time (RLIMIT_CPU: a budget for opening and one for
// each page, within a hard cap for the process), and, once the file is mapped and the
// libraries have loaded what they read from disk, a seccomp filter (libseccomp) under which
// every call that opens a file or a socket, starts a program or changes the file system fails
// with EPERM. A parser exploit then runs in a process that can read nothing but the document
// and can talk only over the socket it was given.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NSOCR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NSOCR_SANITIZED 1
#endif
#endif

namespace nsocr::worker::sandbox {

// Memory the document worker may map: a 300-dpi page (about 9 MB grey, 35 MB while poppler
// draws it in colour), a 600-dpi colour scan (under 300 MB while decoded) and the parsed
// document fit; a picture that decodes to more does not.
inline constexpr std::size_t kMemoryLimit = 512u * 1024 * 1024;
// CPU seconds for parsing the document, for each page asked for, and for the process.
inline constexpr long kOpenCpuSeconds = 120;
inline constexpr long kPageCpuSeconds = 60;
inline constexpr long kTotalCpuSeconds = 3600;

// Builds with AddressSanitizer or ThreadSanitizer reserve terabytes of shadow memory, which a
// memory limit would refuse: there the memory limit is left out.
#ifdef NSOCR_SANITIZED
inline constexpr bool kMemoryLimited = false;
#else
inline constexpr bool kMemoryLimited = true;
#endif

// Sets the memory limit and the CPU budget for opening. True on success.
bool limitResources();
// Gives the next page kPageCpuSeconds of CPU time from now (within the process' cap).
void allowPageCpu();
// Loads the seccomp filter. True when it holds; false when the kernel refused it.
bool lockDown();

}  // namespace nsocr::worker::sandbox
