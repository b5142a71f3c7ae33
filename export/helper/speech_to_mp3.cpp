#include "speech_to_mp3.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

namespace audiobook {
namespace {

constexpr const char* kGermanVoice = "de";
constexpr int kBufferMs = 200;

// Where the synthesis callback sends its audio.
struct Output {
    Mp3Writer* writer = nullptr;
    Mp3Error error;
};
Output* g_output = nullptr;  // set while espeak_ng_Synthesize runs on this thread

int onAudio(short* wav, int count, espeak_EVENT*)
{
    if (!g_output)
        return 1;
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

// Frees espeak-ng's global state when rendering ends, however it ends.
struct EspeakSession {
    ~EspeakSession() { espeak_ng_Terminate(); }
};

Mp3Error startEspeak(const VoiceSettings& settings, int& sampleRate)
{
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status == ENS_OK)
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBufferMs, nullptr);
    if (status != ENS_OK)
        return {0, "espeak-ng: " + statusText(status)};
    espeak_SetSynthCallback(&onAudio);
    // A voice espeak-ng lacks gives the German voice, as live speech does.
    status = ENS_VOICE_NOT_FOUND;
    if (!settings.voice.empty())
        status = espeak_ng_SetVoiceByName(settings.voice.c_str());
    if (status != ENS_OK)
        status = espeak_ng_SetVoiceByName(kGermanVoice);
    if (status != ENS_OK)
        return {0, std::string("voice ") + kGermanVoice + ": " + statusText(status)};
    if (settings.wordsPerMinute > 0)
        espeak_ng_SetParameter(espeakRATE, settings.wordsPerMinute, 0);
    sampleRate = espeak_ng_GetSampleRate();
    return {};
}

// The pages that have text, in order of appearance: one chapter each.
std::vector<int> pagesWithText(const std::vector<Block>& blocks)
{
    std::vector<int> pages;
    for (const Block& block : blocks)
        if (pages.empty() || pages.back() != block.page)
            pages.push_back(block.page);
    return pages;
}

}  // namespace

std::string ChapterTitle(int page) { return "Seite " + std::to_string(page); }

Mp3Error RenderAudioBook(const std::vector<Block>& blocks, const VoiceSettings& voice, const std::string& title,
                         const std::string& path, const std::function<void(int)>& progress)
{
    int sampleRate = 0;
    const EspeakSession session;
    if (Mp3Error e = startEspeak(voice, sampleRate))
        return e;
    const std::vector<int> pages = pagesWithText(blocks);
    Mp3Settings settings;
    settings.sampleRate = sampleRate;
    settings.title = title;
    if (pages.size() > 1)
        for (int page : pages)
            settings.chapterTitles.push_back(ChapterTitle(page));

    Mp3Writer writer;
    if (Mp3Error e = writer.open(path, settings))
        return e;
    std::size_t total = 0;
    for (const Block& block : blocks)
        total += block.text.size();
    std::size_t done = 0;
    std::size_t chapter = 0;
    Output output{&writer, {}};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0 && blocks[i].page != blocks[i - 1].page)
            ++chapter;
        writer.beginChapter(chapter);
        g_output = &output;
        const std::string& text = blocks[i].text;
        const espeak_ng_STATUS status = espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                                             espeakCHARS_UTF8, nullptr, nullptr);
        g_output = nullptr;
        if (output.error)
            return output.error;
        if (status != ENS_OK)
            return {0, "espeak-ng: " + statusText(status)};
        done += text.size();
        progress(total ? int(done * 1000 / total) : 1000);
    }
    return writer.finish();
}

}  // namespace audiobook
