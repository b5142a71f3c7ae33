// This process' own espeak-ng, set up once for both of the helper's renderings (the MP3
// audio book and the DAISY book): synchronous synthesis straight into an Mp3Writer.
// espeak-ng keeps global state: one session at a time, used by the thread that made it
// (the helper process is single-threaded).
#pragma once

#include "WordMark.h"
#include "mp3_writer.h"

#include <string>
#include <vector>

namespace audiobook {

struct VoiceSettings {
    std::string voice;      // espeak-ng voice identifier; empty, or one espeak-ng lacks: German
    int wordsPerMinute = 0; // 0: espeak-ng's normal rate
};

class EspeakSession {
public:
    EspeakSession() = default;
    ~EspeakSession();  // frees espeak-ng's global state, however rendering ended
    EspeakSession(const EspeakSession&) = delete;
    EspeakSession& operator=(const EspeakSession&) = delete;

    // Starts espeak-ng with the voice and rate. A voice espeak-ng lacks gives the German
    // voice, as live speech does.
    Mp3Error start(const VoiceSettings& settings);
    int sampleRate() const { return sampleRate_; }

    // Speaks the UTF-8 text as one utterance into the writer; `words`, where given, gets
    // the text's words, samples counted from the utterance's start.
    Mp3Error speak(const std::string& text, Mp3Writer& writer, std::vector<speech::WordMark>* words = nullptr);

private:
    bool started_ = false;
    int sampleRate_ = 0;
};

}  // namespace audiobook
