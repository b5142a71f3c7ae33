// The one espeak-ng instance of the process. espeak-ng keeps global state and
// is not reentrant, so a single thread owns it: it initialises the library
// (German voice, default rate, synchronous output) and synthesises the
// submitted texts one after the other.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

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
    // More audio and the sentences that start in it (their samples count from
    // the start of the text). Returns false to abort the synthesis.
    virtual bool deliver(std::span<const std::int16_t> samples, std::span<const SentenceMark> marks) = 0;
    // The text is done: spoken to its end, aborted, or failed (error set).
    virtual void finish(const std::string& error) = 0;
};

class Synthesizer {
public:
    static Synthesizer& instance();

    // Initialises espeak-ng on the synthesiser thread unless that has been
    // done; returns the sample rate. Throws SpeechError; a later call tries
    // again.
    int start();

    // Queues a text (UTF-8, plain text) for synthesis.
    void submit(std::string utf8, std::shared_ptr<SynthesisTarget> target);

    ~Synthesizer();

private:
    struct Job {
        std::string text;
        std::shared_ptr<SynthesisTarget> target;
    };

    Synthesizer() = default;
    void run();
    void initialise();
    void synthesise(Job& job);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable initialised_;
    std::thread thread_;
    std::deque<Job> jobs_;
    bool quit_ = false;
    bool initRequested_ = false;
    int initStage_ = 0;          // espeak-ng steps done so far; 3 = ready
    int sampleRate_ = 0;
    std::string initError_;
    std::uint64_t initAttempts_ = 0;  // requested so far
    std::uint64_t initAnswered_ = 0;  // attempts covered by the last result
};

}  // namespace speech
