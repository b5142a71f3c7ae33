// Speaks blocks of text with this process' own espeak-ng (espeak_session.h) into an MP3 file.
#pragma once

#include "espeak_session.h"
#include "export_protocol.h"
#include "mp3_writer.h"

#include <functional>
#include <string>
#include <vector>

namespace audiobook {

// Title of the chapter of a page ("Seite 3"), or of a file's section ("Abschnitt 3").
std::string ChapterTitle(int page, bool sections = false);

// Renders the blocks in order, each synthesised as its own text (as the reader speaks
// them), into `path`. Documents of more than one page get a chapter per page that has
// text (a section each, `sections`). `progress` is called with the share done, in per mille,
// after each block.
Mp3Error RenderAudioBook(const std::vector<Block>& blocks, const VoiceSettings& voice, const std::string& title,
                         const std::string& path, const std::function<void(int)>& progress, bool sections = false);

}  // namespace audiobook
