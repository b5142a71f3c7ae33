#include "Synthesizer.h"

#include "TSpVoice.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <vector>

namespace speech {
namespace {

constexpr const char* kVoice = "de";
constexpr int kBufferMs = 20;  // audio handed over every 20 ms of speech

std::string statusMessage(espeak_ng_STATUS status)
{
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return text;
}

// What the synthesiser thread is working on, for the espeak-ng callback.
struct Current {
    SynthesisTarget* target = nullptr;
    bool aborted = false;
    std::vector<SentenceMark> marks;
};
Current* g_current = nullptr;  // used by the synthesiser thread only

int synthCallback(short* wav, int count, espeak_EVENT* events);

}  // namespace

Synthesizer& Synthesizer::instance()
{
    static Synthesizer synthesizer;
    return synthesizer;
}

Synthesizer::~Synthesizer()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

int Synthesizer::start()
{
    std::unique_lock lock(mutex_);
    if (initStage_ == 3)
        return sampleRate_;
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    const std::uint64_t attempt = ++initAttempts_;
    initRequested_ = true;
    wake_.notify_all();
    initialised_.wait(lock, [&] { return initAnswered_ >= attempt; });
    if (initStage_ != 3)
        throw SpeechError(initError_);
    return sampleRate_;
}

void Synthesizer::submit(std::string utf8, std::shared_ptr<SynthesisTarget> target)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(utf8), std::move(target)});
    }
    wake_.notify_all();
}

void Synthesizer::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || initRequested_ || !jobs_.empty(); });
        if (quit_)
            return;
        if (initRequested_) {
            initRequested_ = false;
            const std::uint64_t attempt = initAttempts_;
            lock.unlock();
            initialise();  // writes initStage_/initError_ under the lock itself
            lock.lock();
            initAnswered_ = attempt;
            initialised_.notify_all();
            continue;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        synthesise(job);
        job.target.reset();  // may release the last reference outside the lock
        lock.lock();
    }
}

// Brings espeak-ng up step by step; a step that succeeded is not repeated,
// since espeak-ng's global initialisation works only once per process.
void Synthesizer::initialise()
{
    int stage;
    {
        std::lock_guard lock(mutex_);
        stage = initStage_;
    }
    std::string error;
    espeak_ng_STATUS status = ENS_OK;
    if (stage == 0) {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        if (status == ENS_OK)
            stage = 1;
        else
            error = "espeak-ng: voice data not found or unusable: " + statusMessage(status);
    }
    if (stage == 1) {
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBufferMs, nullptr);
        if (status == ENS_OK) {
            espeak_SetSynthCallback(&synthCallback);
            stage = 2;
        } else {
            error = "espeak-ng: cannot set up synthesis: " + statusMessage(status);
        }
    }
    if (stage == 2) {
        status = espeak_ng_SetVoiceByName(kVoice);
        if (status == ENS_OK)
            stage = 3;
        else
            error = std::string("espeak-ng: German voice \"") + kVoice + "\" not found: " + statusMessage(status);
    }
    const int rate = stage == 3 ? espeak_ng_GetSampleRate() : 0;
    std::lock_guard lock(mutex_);
    initStage_ = stage;
    sampleRate_ = rate;
    initError_ = error;
}

void Synthesizer::synthesise(Job& job)
{
    Current current;
    current.target = job.target.get();
    // An empty span check: a target that was dropped before its turn aborts here.
    if (!job.target->deliver({}, {})) {
        job.target->finish({});
        return;
    }
    g_current = &current;
    const espeak_ng_STATUS status = espeak_ng_Synthesize(job.text.c_str(), job.text.size() + 1, 0, POS_CHARACTER, 0,
                                                         espeakCHARS_UTF8, nullptr, nullptr);
    g_current = nullptr;
    std::string error;
    if (status != ENS_OK && !current.aborted)
        error = "espeak-ng: " + statusMessage(status);
    job.target->finish(error);
}

namespace {

// Called by espeak-ng on the synthesiser thread; returning 1 aborts the text.
int synthCallback(short* wav, int count, espeak_EVENT* events)
{
    Current* current = g_current;
    if (!current)
        return 1;
    if (current->aborted)
        return 1;
    current->marks.clear();
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_SENTENCE)
            current->marks.push_back({std::size_t(e->sample), std::max(0, e->text_position - 1)});
    }
    const std::span<const std::int16_t> audio(wav, wav ? std::size_t(count) : 0);
    if (!current->target->deliver(audio, current->marks)) {
        current->aborted = true;
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace speech
