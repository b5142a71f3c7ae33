// Renders a DAISY book in the export helper: each section's paragraphs spoken with this
// process' own espeak-ng (espeak_session.h) into the section's MP3 file, as the reader
// speaks them, every sentence's clip beginning at the sample of espeak-ng's event for its
// first word; then the book's documents.
#pragma once

#include "daisy_book.h"
#include "speech_to_mp3.h"

#include <functional>
#include <string>
#include <vector>

namespace daisy {

// Samples an MPEG layer III decoder's synthesis filter bank puts before the encoded audio,
// on top of the encoder's delay: players without gapless trimming (daisy-player's libmad,
// mpg123 on files without an info tag) all play them.
constexpr std::uint64_t kDecoderDelay = 529;

// Writes the book into `folder`, which exists and is empty. `progress` gets the share done
// in per mille after each paragraph.
audiobook::Mp3Error RenderBook(const std::vector<Sentence>& sentences, const audiobook::VoiceSettings& voice,
                               const BookInfo& info, const std::string& folder,
                               const std::function<void(int)>& progress);

// The helper's DAISY mode: pagevox-export --daisy --title TITLE --date DATE --identifier ID
// [--voice VOICE] [--rate WPM] FOLDER, the sentences on standard input (daisy_protocol.h);
// argv holds the options after --daisy.
int HelperMain(int argc, char** argv);

}  // namespace daisy
