// Speaks blocks of text with this process' own espeak-ng into an MP3 file. espeak-ng
// keeps global state, so the thread that calls render() owns it: the helper process
// is single-threaded.
#pragma once

#include "export_protocol.h"
#include "mp3_writer.h"

#include <functional>
#include <string>
#include <vector>

namespace audiobook {

struct VoiceSettings {
    std::string voice;      // espeak-ng voice identifier; empty, or one espeak-ng lacks: German
    int wordsPerMinute = 0; // 0: espeak-ng's normal rate
};

// Title of the chapter of a page ("Seite 3").
std::string ChapterTitle(int page);

// Renders the blocks in order, each synthesised as its own text (as the reader speaks
// them), into `path`. Documents of more than one page get a chapter per page that has
// text. `progress` is called with the share done, in per mille, after each block.
Mp3Error RenderAudioBook(const std::vector<Block>& blocks, const VoiceSettings& voice, const std::string& title,
                         const std::string& path, const std::function<void(int)>& progress);

}  // namespace audiobook
