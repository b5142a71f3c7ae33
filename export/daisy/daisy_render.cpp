#include "daisy_render.h"

#include "daisy_protocol.h"
#include "EspeakWords.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace daisy {
namespace {

constexpr const char* kGermanVoice = "de";
constexpr int kBufferMs = 200;

struct Output {
    audiobook::Mp3Writer* writer = nullptr;
    std::vector<speech::WordMark> words;  // samples and characters from the text's start
    audiobook::Mp3Error error;
};
Output* g_output = nullptr;  // set while espeak_ng_Synthesize runs on this thread

int onAudio(short* wav, int count, espeak_EVENT* events)
{
    if (!g_output)
        return 1;
    speech::TakeWords(events, g_output->words);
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

struct EspeakSession {
    ~EspeakSession() { espeak_ng_Terminate(); }
};

audiobook::Mp3Error startEspeak(const audiobook::VoiceSettings& settings, int& sampleRate)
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
    const std::string voice = settings.voice.empty() ? kGermanVoice : settings.voice;
    status = espeak_ng_SetVoiceByName(voice.c_str());
    if (status != ENS_OK)
        return {0, "voice " + voice + ": " + statusText(status)};
    if (settings.wordsPerMinute > 0)
        espeak_ng_SetParameter(espeakRATE, settings.wordsPerMinute, 0);
    sampleRate = espeak_ng_GetSampleRate();
    return {};
}

int codePoints(const std::string& text)
{
    int n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Speaks a paragraph's sentences as one text, as the reader speaks a block, and returns
// where each sentence begins, in samples of the writer: the sample of the word event at its
// first word (the pause before it belongs to the sentence before).
audiobook::Mp3Error speakParagraph(audiobook::Mp3Writer& writer, const std::vector<Sentence>& sentences,
                                   std::size_t first, std::size_t count, std::vector<std::uint64_t>& starts)
{
    std::string text;
    std::vector<int> begins;  // code point where each sentence begins
    for (std::size_t i = first; i < first + count; ++i) {
        if (!text.empty())
            text += ' ';
        begins.push_back(codePoints(text));
        text += sentences[i].text;
    }
    const std::uint64_t origin = writer.samplesWritten();
    Output output{&writer, {}, {}};
    g_output = &output;
    const espeak_ng_STATUS status =
        espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    g_output = nullptr;
    if (output.error)
        return output.error;
    if (status != ENS_OK)
        return {0, "espeak-ng: " + statusText(status)};
    const std::uint64_t end = writer.samplesWritten();
    std::uint64_t previous = origin;
    for (std::size_t j = 0; j < begins.size(); ++j) {
        std::uint64_t start = j == 0 ? origin : end;
        if (j > 0)
            for (const speech::WordMark& word : output.words)
                if (word.codePoint >= begins[j]) {
                    start = origin + word.sample;
                    break;
                }
        start = std::clamp(start, previous, end);  // never before the sentence before
        starts.push_back(start);
        previous = start;
    }
    return {};
}

// The writer opens existing files only: the audio file is made here, never over another.
audiobook::Mp3Error createFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return {errno, {}};
    ::close(fd);
    return {};
}

}  // namespace

audiobook::Mp3Error RenderBook(const std::vector<Sentence>& sentences, const audiobook::VoiceSettings& voice,
                               const BookInfo& info, const std::string& folder,
                               const std::function<void(int)>& progress)
{
    int sampleRate = 0;
    const EspeakSession session;
    if (audiobook::Mp3Error e = startEspeak(voice, sampleRate))
        return e;
    const std::vector<Section> sections = PlanSections(sentences);
    std::vector<Clip> clips(sentences.size());
    std::vector<double> seconds(sections.size());
    std::size_t total = 0;
    for (const Sentence& s : sentences)
        total += s.text.size();
    std::size_t done = 0;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const Section& section = sections[k];
        audiobook::Mp3Writer writer;
        audiobook::Mp3Settings settings;
        settings.sampleRate = sampleRate;
        settings.title = info.title;
        const std::string path = folder + "/" + AudioFileName(k);
        if (audiobook::Mp3Error e = createFile(path))
            return e;
        if (audiobook::Mp3Error e = writer.open(path, settings))
            return e;
        std::vector<std::uint64_t> starts;
        for (std::size_t i = section.first; i < section.first + section.count;) {
            std::size_t count = 1;
            while (i + count < section.first + section.count && sentences[i + count].block == sentences[i].block)
                ++count;
            if (audiobook::Mp3Error e = speakParagraph(writer, sentences, i, count, starts))
                return e;
            for (std::size_t j = i; j < i + count; ++j)
                done += sentences[j].text.size();
            progress(total ? int(done * 1000 / total) : 1000);
            i += count;
        }
        const std::uint64_t samples = writer.samplesWritten();
        if (audiobook::Mp3Error e = writer.finish())
            return e;
        // Times as a player hears them: what comes before the first sentence (the encoder's
        // and decoder's delay) belongs to it, the padding after the last to the last.
        const std::uint64_t shift = writer.encoderDelay() + kDecoderDelay;
        const std::uint64_t heard = writer.encoderDelay() + samples + writer.encoderPadding();
        const auto at = [sampleRate](std::uint64_t sample) { return double(sample) / sampleRate; };
        seconds[k] = at(heard);
        for (std::size_t j = 0; j < starts.size(); ++j) {
            Clip& clip = clips[section.first + j];
            clip.begin = j == 0 ? 0.0 : at(starts[j] + shift);
            clip.end = j + 1 < starts.size() ? at(starts[j + 1] + shift) : seconds[k];
        }
    }
    return WriteBook(folder, info, sentences, sections, clips, seconds);
}

namespace {

void say(const std::string& line) { std::cout << line << '\n' << std::flush; }

int fail(int errnoValue, std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    say("error " + std::to_string(errnoValue) + ' ' + text);
    return 1;
}

}  // namespace

int HelperMain(int argc, char** argv)
{
    audiobook::VoiceSettings voice;
    BookInfo info;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--title" && hasValue)
            info.title = argv[++i];
        else if (arg == "--date" && hasValue)
            info.date = argv[++i];
        else if (arg == "--identifier" && hasValue)
            info.identifier = argv[++i];
        else if (arg == "--voice" && hasValue)
            voice.voice = argv[++i];
        else if (arg == "--rate" && hasValue)
            voice.wordsPerMinute = std::atoi(argv[++i]);
        else if (folder.empty() && !arg.starts_with("--"))
            folder = arg;
        else
            return fail(0, "usage: pagevox-export --daisy --title TITLE --date DATE --identifier ID "
                           "[--voice VOICE] [--rate WPM] FOLDER");
    }
    if (folder.empty())
        return fail(0, "no output folder given");
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::vector<Sentence> sentences;
    if (!DecodeSentences(input, sentences))
        return fail(0, "malformed input");
    if (sentences.empty())
        return fail(0, "no text");
    const audiobook::Mp3Error error =
        RenderBook(sentences, voice, info, folder, [](int perMille) { say("progress " + std::to_string(perMille)); });
    if (error)
        return fail(error.errnoValue, error.errnoValue ? std::strerror(error.errnoValue) : error.what);
    say("done");
    return 0;
}

}  // namespace daisy
