#include "helper_io.h"

#include "export_protocol.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>

namespace audiobook {
namespace {

void say(const std::string& line) { std::cout << line << '\n' << std::flush; }

}  // namespace

bool ReadOptions(int argc, char** argv, bool daisy, HelperOptions& options)
{
    bool known = true;
    for (int i = 0; i < argc && known; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--title" && hasValue)
            options.title = argv[++i];
        else if (daisy && arg == "--date" && hasValue)
            options.date = argv[++i];
        else if (daisy && arg == "--identifier" && hasValue)
            options.identifier = argv[++i];
        else if (arg == "--voice" && hasValue)
            options.voice.voice = argv[++i];
        else if (arg == "--rate" && hasValue)
            options.voice.wordsPerMinute = std::atoi(argv[++i]);
        else if (arg == "--sections")
            options.sections = true;
        else if (options.output.empty() && !arg.starts_with("--"))
            options.output = arg;
        else
            known = false;
    }
    if (known && !options.output.empty())
        return true;
    Fail(0, daisy ? "usage: pagevox-export --daisy --title TITLE --date DATE --identifier ID "
                    "[--voice VOICE] [--rate WPM] [--sections] FOLDER"
                  : "usage: pagevox-export --title TITLE [--voice VOICE] [--rate WPM] [--sections] OUTPUT");
    return false;
}

std::string ReadInput()
{
    return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

void SayProgress(int perMille) { say(ProgressLine(perMille)); }

int Fail(int errnoValue, const std::string& what)
{
    say(ErrorLine(errnoValue, what));
    return 1;
}

int Finish(const Mp3Error& error)
{
    if (error)
        return Fail(error.errnoValue, error.errnoValue ? std::strerror(error.errnoValue) : error.what);
    say(DoneLine());
    return 0;
}

}  // namespace audiobook
