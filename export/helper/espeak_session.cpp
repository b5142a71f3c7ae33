#include "espeak_session.h"

#include "EspeakWords.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

namespace audiobook {
namespace {

constexpr const char* kGermanVoice = "de";
constexpr int kBufferMs = 200;

// Where the synthesis callback sends its audio and words.
struct Output {
    Mp3Writer* writer = nullptr;
    std::vector<speech::WordMark>* words = nullptr;
    Mp3Error error;
};
Output* g_output = nullptr;  // set while espeak_ng_Synthesize runs on this thread

int onAudio(short* wav, int count, espeak_EVENT* events)
{
    if (!g_output)
        return 1;
    if (g_output->words)
        speech::TakeWords(events, *g_output->words);
    if (!wav || count <= 0)
        return 0;
    g_output->error = g_output->writer->write({wav, std::size_t(count)});
    return g_output->error ? 1 : 0;
}

std::string statusText(espeak_ng_STATUS status)
{
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return text;
}

}  // namespace

EspeakSession::~EspeakSession()
{
    if (started_)
        espeak_ng_Terminate();
}

Mp3Error EspeakSession::start(const VoiceSettings& settings)
{
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    started_ = true;  // Terminate frees what a failed initialisation left
    if (status == ENS_OK)
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBufferMs, nullptr);
    if (status != ENS_OK)
        return {0, "espeak-ng: " + statusText(status)};
    espeak_SetSynthCallback(&onAudio);
    status = ENS_VOICE_NOT_FOUND;
    if (!settings.voice.empty())
        status = espeak_ng_SetVoiceByName(settings.voice.c_str());
    if (status != ENS_OK)
        status = espeak_ng_SetVoiceByName(kGermanVoice);
    if (status != ENS_OK)
        return {0, std::string("voice ") + kGermanVoice + ": " + statusText(status)};
    if (settings.wordsPerMinute > 0)
        espeak_ng_SetParameter(espeakRATE, settings.wordsPerMinute, 0);
    sampleRate_ = espeak_ng_GetSampleRate();
    return {};
}

Mp3Error EspeakSession::speak(const std::string& text, Mp3Writer& writer, std::vector<speech::WordMark>* words)
{
    Output output{&writer, words, {}};
    g_output = &output;
    const espeak_ng_STATUS status =
        espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    g_output = nullptr;
    if (output.error)
        return output.error;
    if (status != ENS_OK)
        return {0, "espeak-ng: " + statusText(status)};
    return {};
}

}  // namespace audiobook
