// nsocr-worker: recognises pages for libnsocr. The library starts it with the socket to talk
// over as a file descriptor ("--fd N"), loads the language data once, then serves jobs until
// the library closes its end. Started with "--document M" as well, it serves the document
// file open on descriptor M instead (no language data is loaded), inside its sandbox (sandbox.h). Runs Tesseract on one thread (OMP_THREAD_LIMIT=1 is set by the
// library), so a crash or abort inside Tesseract ends only this process.
#include "channel.h"
#include "document_server.h"
#include "job_runner.h"
#include "recognizer.h"
#include "sandbox.h"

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

}  // namespace

int main(int argc, char** argv)
{
    const int fd = fdFromArgs(argc, argv, "--fd");
    if (fd < 0)
        return 2;
    std::signal(SIGPIPE, SIG_IGN);
    if (const int document = fdFromArgs(argc, argv, "--document"); document >= 0) {
        const int rc = nsocr::worker::serveDocument(fd, document);
#ifdef NSOCR_SANITIZED
        // The sanitizers' exit checks read /proc, which the sandbox has closed.
        ::_exit(rc);
#endif
        return rc;
    }

    nsocr::worker::Channel channel(fd);
    nsocr::worker::Recognizer recognizer;
    if (const int rc = recognizer.init(); rc != 0) {
        channel.send(nsocr::proto::encodeInitFailed(static_cast<std::uint32_t>(rc)));
        return 1;
    }
    if (!channel.send(nsocr::proto::encode(nsocr::proto::Type::Ready)))
        return 1;
    channel.startReading();
    nsocr::worker::JobRunner(channel, recognizer).run();
    return 0;
}
