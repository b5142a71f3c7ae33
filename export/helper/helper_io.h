// The helper's side of its protocol (export_protocol.h) and its command line, shared by
// the MP3 and the DAISY mode.
#pragma once

#include "espeak_session.h"
#include "mp3_writer.h"

#include <string>

namespace audiobook {

// pagevox-export [--daisy] --title TITLE [--date DATE --identifier ID] [--voice VOICE]
// [--rate WPM] [--sections] OUTPUT
struct HelperOptions {
    std::string title;
    std::string date;        // DAISY only
    std::string identifier;  // DAISY only
    VoiceSettings voice;
    bool sections = false;   // the text's pages are sections of a file without printed pages
    std::string output;      // the file, or the DAISY book's folder
};

// Reads the options after the program's name (and after --daisy); false, with a line
// "error 0 usage: ..." said, when they are wrong or the output is missing.
bool ReadOptions(int argc, char** argv, bool daisy, HelperOptions& options);

// Standard input, whole.
std::string ReadInput();

void SayProgress(int perMille);
// Says the error line and returns the helper's exit code for a failure.
int Fail(int errnoValue, const std::string& what);
// Says "done" and returns 0, or reports the error (its errno's text where it has one).
int Finish(const Mp3Error& error);

}  // namespace audiobook
