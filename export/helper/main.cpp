// pagevox-export: turns the blocks on standard input into an MP3 audio book (see
// export_protocol.h). Runs as a process of its own so that its espeak-ng instance never
// meets the program's, and on the other core; at a lower priority, so that the speech
// the user is listening to keeps its pace.
//
// Usage: pagevox-export --title TITLE [--voice VOICE] [--rate WPM] OUTPUT
// OUTPUT must exist: the program creates it under a temporary name and renames it.
// With --daisy first it writes a DAISY book into a folder instead (daisy/daisy_render.h).
#include "daisy_render.h"
#include "export_protocol.h"
#include "helper_io.h"
#include "speech_to_mp3.h"

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

constexpr int kNiceness = 5;

}  // namespace

int main(int argc, char** argv)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the program
    setpriority(PRIO_PROCESS, 0, kNiceness);
    if (argc > 1 && std::strcmp(argv[1], "--daisy") == 0)
        return daisy::HelperMain(argc - 2, argv + 2);

    audiobook::HelperOptions options;
    if (!audiobook::ReadOptions(argc - 1, argv + 1, false, options))
        return 1;
    std::vector<audiobook::Block> blocks;
    if (!audiobook::DecodeBlocks(audiobook::ReadInput(), blocks))
        return audiobook::Fail(0, "malformed input");
    return audiobook::Finish(audiobook::RenderAudioBook(blocks, options.voice, options.title, options.output,
                                                        audiobook::SayProgress, options.sections));
}
