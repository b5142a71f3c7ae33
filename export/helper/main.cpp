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
#include "speech_to_mp3.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

constexpr int kNiceness = 5;

void say(const std::string& line)
{
    std::cout << line << '\n' << std::flush;
}

int fail(int errnoValue, const std::string& what)
{
    std::string text = what;
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    say("error " + std::to_string(errnoValue) + ' ' + text);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the program
    setpriority(PRIO_PROCESS, 0, kNiceness);
    if (argc > 1 && std::strcmp(argv[1], "--daisy") == 0)
        return daisy::HelperMain(argc - 1, argv + 1);

    audiobook::VoiceSettings voice;
    std::string title;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--title" && hasValue)
            title = argv[++i];
        else if (arg == "--voice" && hasValue)
            voice.voice = argv[++i];
        else if (arg == "--rate" && hasValue)
            voice.wordsPerMinute = std::atoi(argv[++i]);
        else if (output.empty() && !arg.starts_with("--"))
            output = arg;
        else
            return fail(0, "usage: pagevox-export --title TITLE [--voice VOICE] [--rate WPM] OUTPUT");
    }
    if (output.empty())
        return fail(0, "no output file given");

    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::vector<audiobook::Block> blocks;
    if (!audiobook::DecodeBlocks(input, blocks))
        return fail(0, "malformed input");

    const audiobook::Mp3Error error = audiobook::RenderAudioBook(
        blocks, voice, title, output, [](int perMille) { say("progress " + std::to_string(perMille)); });
    if (error)
        return fail(error.errnoValue, error.errnoValue ? std::strerror(error.errnoValue) : error.what);
    say("done");
    return 0;
}
