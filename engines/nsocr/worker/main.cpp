// nsocr-worker: recognises pages for libnsocr. The library starts it with the socket to talk
// over as a file descriptor ("--fd N"), loads the language data once, then serves jobs until
// the library closes its end. Started with "--document M" as well, it serves the document
// file open on descriptor M instead (no language data is loaded). Either way it works inside
// its sandbox (sandbox.h): the document worker once it holds its file, the recognition worker
// once its language data is loaded. Runs Tesseract on one thread (OMP_THREAD_LIMIT=1 is set by
// the library), so a crash or abort inside Tesseract ends only this process.
#include "channel.h"
#include "document_server.h"
#include "job_runner.h"
#include "recognizer.h"
#include "sandbox.h"
#include "transfer_code.h"

#include "nsocr.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int fdFromArgs(int argc, char** argv, const char* option)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return std::atoi(argv[i + 1]);
    return -1;
}

// The exit code, once the sandbox holds.
int finish(int rc)
{
#ifdef NSOCR_SANITIZED
    // The sanitizers' exit checks read /proc and stop the threads from a traced child process,
    // which the sandbox refuses: leave without them.
    std::fflush(nullptr);
    ::_exit(rc);
#endif
    return rc;
}

// Serves recognition jobs until the library closes its end. The channel's reader thread is
// joined when this returns, before the process leaves through finish().
int serveRecognition(int fd)
{
    nsocr::worker::Channel channel(fd);
    nsocr::worker::Recognizer recognizer;
    if (const int rc = recognizer.init(); rc != 0) {
        channel.send(nsocr::proto::encodeInitFailed(static_cast<std::uint32_t>(rc)));
        return 1;
    }
    nsocr::worker::PrepareTransferCodeScan();
#ifndef NSOCR_BENCH_UNFILTERED  // a build for bench/ocr's comparison only
    if (!nsocr::worker::sandbox::lockDown()) {
        channel.send(nsocr::proto::encodeInitFailed(NSOCR_ERROR_INTERNAL));  // no pages without the sandbox
        return 1;
    }
    nsocr::worker::sandbox::probe("recognition");
#endif
    if (!channel.send(nsocr::proto::encode(nsocr::proto::Type::Ready)))
        return 1;
    channel.startReading();
    nsocr::worker::JobRunner(channel, recognizer).run();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int fd = fdFromArgs(argc, argv, "--fd");
    if (fd < 0)
        return 2;
    std::signal(SIGPIPE, SIG_IGN);
    if (const int document = fdFromArgs(argc, argv, "--document"); document >= 0) {
        return finish(nsocr::worker::serveDocument(fd, document));
    }

    return finish(serveRecognition(fd));
}
