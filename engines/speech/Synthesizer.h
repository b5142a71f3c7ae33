// The one espeak-ng instance of the process. espeak-ng keeps global state and
// is not reentrant, so a single thread owns it: it initialises the library
// (German voice, synchronous output) and synthesises the submitted texts one
// after the other, each in its own voice and rate.
#pragma once

#include "WordMark.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace speech {

// A sentence starts at this sample of its stream's audio.
struct SentenceMark {
    std::size_t sample = 0;
    int codePoint = 0;  // where the sentence starts in the text, 0-based
};

// Receives one text's audio on the synthesiser thread.
class SynthesisTarget {
public:
    virtual ~SynthesisTarget() = default;
    // More audio, the sentences that start in it and the words espeak-ng reports with it
    // (their samples count from the start of the text; a word's may lie a little ahead of the
    // audio delivered so far). Returns false to abort the synthesis.
    virtual bool deliver(std::span<const std::int16_t> samples, std::span<const SentenceMark> marks,
                         std::span<const WordMark> words = {}) = 0;
    // The text is done: spoken to its end, aborted, or failed (error set).
    virtual void finish(const std::string& error) = 0;
};

// One text to synthesise: from the code point `from` of `text` (UTF-8) to its
// end, in the espeak-ng voice `voice` (empty: the German voice) at
// `wordsPerMinute`; a paragraph judged English in the English voice at the same
// rate. Its sentences are the shared splitter's, each synthesised on its own;
// sentence and word marks count code points from the start of `text`.
struct SynthesisRequest {
    std::string text;
    int from = 0;
    std::string voice;
    int wordsPerMinute = 175;
};

// A German voice espeak-ng offers: its identifier for the voice setting
// ("de", "de+f3") and a German name for the listener.
struct GermanVoice {
    std::string identifier;
    std::string name;
};

class Synthesizer {
public:
    static Synthesizer& instance();

    // Initialises espeak-ng on the synthesiser thread unless that has been
    // done; returns the sample rate. Throws SpeechError; a later call tries
    // again.
    int start();

    // Queues a text (plain text) for synthesis.
    void submit(SynthesisRequest request, std::shared_ptr<SynthesisTarget> target);

    // espeak-ng's German voice and its numbered male and female variants, in
    // that order. Needs start().
    std::vector<GermanVoice> germanVoices();

    ~Synthesizer();

private:
    struct Job {
        SynthesisRequest request;
        std::shared_ptr<SynthesisTarget> target;
        std::function<void()> task;  // set: work on the thread instead of a text
    };

    Synthesizer() = default;
    void run();
    void initialise();
    void synthesise(Job& job);
    void applySettings(const SynthesisRequest& request);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable initialised_;
    std::thread thread_;
    std::deque<Job> jobs_;
    bool quit_ = false;
    bool initRequested_ = false;
    int initStage_ = 0;          // espeak-ng steps done so far; 3 = ready
    int sampleRate_ = 0;
    std::string voice_;   // synthesiser thread only: voice and rate in effect
    int wordsPerMinute_ = 0;
    std::string initError_;
    std::uint64_t initAttempts_ = 0;  // requested so far
    std::uint64_t initAnswered_ = 0;  // attempts covered by the last result
};

}  // namespace speech
