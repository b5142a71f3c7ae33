// The workers' sandbox. The document worker parses untrusted files (PDFs and pictures from
// the internet), so it runs with limits: its memory (RLIMIT_DATA, which since Linux 4.7 counts
// every private writable mapping, so a decompression bomb fails its allocation instead of
// taking the desktop's memory), its CPU time (RLIMIT_CPU: a budget for opening and one for
// each page, within a hard cap for the process), and, once the file is mapped and the
// libraries have loaded what they read from disk, a seccomp filter (libseccomp). The
// recognition workers load the same filter once their language data is loaded (they read the
// pixels of pictures from files too). The filter is an allow-list (sandbox.cpp): memory,
// threads, reading and writing descriptors the worker already holds, time and its own signals;
// every other call fails with EPERM, so a parser exploit runs in a process that can open
// nothing, reach no other process and talk only over the socket it was given.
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
// Loads the seccomp filter into every thread of the process. True when it holds; false when
// the kernel refused it (the caller then serves nothing).
bool lockDown();

// For the tests, with NSOCR_SANDBOX_PROBE naming a file: tries, after the lock-down, to open
// that file and a socket and each call the filter refuses (and a few it allows), and writes
// what each gave to stderr, naming the `worker` ("document", "recognition").
void probe(const char* worker);

}  // namespace nsocr::worker::sandbox
