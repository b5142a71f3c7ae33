#include "Synthesizer.h"

#include "EspeakWords.h"
#include "SpokenText.h"
#include "TSpVoice.h"

#include <QString>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <regex>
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
    std::size_t samples = 0;  // delivered so far for the text
    std::size_t sentenceSample = 0;  // where the sentence being synthesised starts
    const SpokenSentence* sentence = nullptr;  // that sentence: its words' place in the text
    std::vector<WordMark> words;     // scratch for a callback's word events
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

void Synthesizer::submit(SynthesisRequest request, std::shared_ptr<SynthesisTarget> target)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(request), std::move(target), {}});
    }
    wake_.notify_all();
}

std::vector<GermanVoice> Synthesizer::germanVoices()
{
    start();
    std::promise<std::vector<GermanVoice>> promise;
    auto result = promise.get_future();
    auto task = [&promise] {
        std::vector<GermanVoice> voices;
        for (const espeak_VOICE* const* v = espeak_ListVoices(nullptr); v && *v; ++v) {
            // languages: a priority byte, then the language name.
            if ((*v)->languages && std::strcmp((*v)->languages + 1, "de") == 0) {
                voices.push_back({kVoice, "Standard"});
                break;
            }
        }
        // The numbered variants "male N" and "female N" are espeak-ng's plain
        // voices; the other variants imitate characters or other languages.
        static const std::regex numbered("!v/([mf])([0-9]+)");
        std::vector<std::pair<std::string, int>> variants;
        espeak_VOICE variantSpec{};
        variantSpec.languages = "variant";
        for (const espeak_VOICE* const* v = espeak_ListVoices(&variantSpec); v && *v; ++v) {
            std::cmatch match;
            if ((*v)->identifier && std::regex_match((*v)->identifier, match, numbered))
                variants.emplace_back(match[1].str(), std::stoi(match[2].str()));
        }
        std::sort(variants.begin(), variants.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first == "m" : a.second < b.second;
        });
        for (const auto& [kind, number] : variants)
            voices.push_back({std::string(kVoice) + "+" + kind + std::to_string(number),
                              (kind == "m" ? "männlich " : "weiblich ") + std::to_string(number)});
        promise.set_value(std::move(voices));
    };
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{{}, nullptr, task});
    }
    wake_.notify_all();
    return result.get();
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
        if (job.task)
            job.task();
        else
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
        if (status == ENS_OK) {
            stage = 3;
            voice_ = kVoice;
            wordsPerMinute_ = espeakRATE_NORMAL;
        }
        else
            error = std::string("espeak-ng: German voice \"") + kVoice + "\" not found: " + statusMessage(status);
    }
    const int rate = stage == 3 ? espeak_ng_GetSampleRate() : 0;
    std::lock_guard lock(mutex_);
    initStage_ = stage;
    sampleRate_ = rate;
    initError_ = error;
}

// Sets the request's voice and rate unless they are in effect. A voice that
// espeak-ng does not know falls back to the German voice.
void Synthesizer::applySettings(const SynthesisRequest& request)
{
    const std::string voice = request.voice.empty() ? kVoice : request.voice;
    if (voice != voice_) {
        if (espeak_ng_SetVoiceByName(voice.c_str()) != ENS_OK)
            espeak_ng_SetVoiceByName(kVoice);
        voice_ = voice;
        wordsPerMinute_ = 0;  // a voice brings its own rate
    }
    if (request.wordsPerMinute != wordsPerMinute_) {
        espeak_SetParameter(espeakRATE, request.wordsPerMinute, 0);
        wordsPerMinute_ = request.wordsPerMinute;
    }
}

// Each sentence of the shared splitter is synthesised on its own, its mark set where its
// audio starts: the voice's sentences are the reader's, whatever espeak-ng would take for
// a sentence end.
void Synthesizer::synthesise(Job& job)
{
    Current current;
    current.target = job.target.get();
    // An empty span check: a target that was dropped before its turn aborts here.
    if (!job.target->deliver({}, {})) {
        job.target->finish({});
        return;
    }
    std::vector<SpokenSentence> sentences =
        SpokenSentences(QString::fromStdString(job.request.text), job.request.from);
    if (sentences.empty())  // nothing but blanks: one silent piece, as espeak-ng makes of it
        sentences.push_back({job.request.from, job.request.from, {}, false, {}});
    std::string error;
    g_current = &current;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const SpokenSentence& sentence = sentences[i];
        // An English paragraph in espeak-ng's English voice, at the same rate.
        SynthesisRequest settings{{}, 0, job.request.voice, job.request.wordsPerMinute};
        if (sentence.english && (settings.voice.empty() || settings.voice.rfind("de", 0) == 0))
            settings.voice = EnglishVoice(settings.voice);
        applySettings(settings);
        const SentenceMark mark{current.samples, sentence.start};
        current.sentenceSample = current.samples;
        current.sentence = &sentence;
        if (!job.target->deliver({}, {&mark, 1})) {
            current.aborted = true;
            break;
        }
        // The pause after a sentence, as espeak-ng makes it inside a text; none after the
        // text's last one.
        const unsigned flags = espeakCHARS_UTF8 | (i + 1 < sentences.size() ? espeakENDPAUSE : 0);
        const espeak_ng_STATUS status = espeak_ng_Synthesize(sentence.speakable.c_str(), sentence.speakable.size() + 1, 0,
                                                             POS_CHARACTER, 0, flags, nullptr, nullptr);
        if (current.aborted)
            break;
        if (status != ENS_OK) {
            error = "espeak-ng: " + statusMessage(status);
            break;
        }
    }
    g_current = nullptr;
    job.target->finish(error);
}

namespace {

// Called by espeak-ng on the synthesiser thread; returning 1 aborts the text.
// Sentence marks come from the splitter, word marks from espeak-ng's events: each sentence
// is synthesised alone, so its words count from the sentence's start.
int synthCallback(short* wav, int count, espeak_EVENT* events)
{
    Current* current = g_current;
    if (!current)
        return 1;
    if (current->aborted)
        return 1;
    current->words.clear();
    TakeWords(events, current->words, current->sentenceSample);
    // From the speakable text, which may be longer (a spelled IBAN), back to the text; a mark
    // on nothing but characters put in (espeak-ng marks the comma between an IBAN's groups at
    // times) marks nothing of the text.
    for (WordMark& word : current->words) {
        const int end = TextCodePoint(*current->sentence, word.codePoint + word.length);
        word.codePoint = TextCodePoint(*current->sentence, word.codePoint);
        word.length = end - word.codePoint;
    }
    if (!current->sentence->added.empty())
        std::erase_if(current->words, [](const WordMark& word) { return word.length <= 0; });
    const std::span<const std::int16_t> audio(wav, wav ? std::size_t(std::max(count, 0)) : 0);
    current->samples += audio.size();
    if (!current->target->deliver(audio, {}, current->words)) {
        current->aborted = true;
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace speech
