#include "daisy_render.h"

#include "daisy_protocol.h"
#include "durable_file.h"
#include "helper_io.h"

#include <algorithm>

namespace daisy {
namespace {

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
audiobook::Mp3Error speakParagraph(audiobook::EspeakSession& espeak, audiobook::Mp3Writer& writer,
                                   const std::vector<Sentence>& sentences, std::size_t first, std::size_t count,
                                   std::vector<std::uint64_t>& starts)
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
    std::vector<speech::WordMark> words;  // samples and characters from the text's start
    if (audiobook::Mp3Error e = espeak.speak(text, writer, &words))
        return e;
    const std::uint64_t end = writer.samplesWritten();
    std::uint64_t previous = origin;
    for (std::size_t j = 0; j < begins.size(); ++j) {
        std::uint64_t start = j == 0 ? origin : end;
        if (j > 0)
            for (const speech::WordMark& word : words)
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
    return {audiobook::WriteFileDurably(path, {}, audiobook::FileMode::New), {}};
}

}  // namespace

audiobook::Mp3Error RenderBook(const std::vector<Sentence>& sentences, const audiobook::VoiceSettings& voice,
                               const BookInfo& info, const std::string& folder,
                               const std::function<void(int)>& progress)
{
    audiobook::EspeakSession espeak;
    if (audiobook::Mp3Error e = espeak.start(voice))
        return e;
    const int sampleRate = espeak.sampleRate();
    const std::vector<Section> sections = PlanSections(sentences, info.sections);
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
            if (audiobook::Mp3Error e = speakParagraph(espeak, writer, sentences, i, count, starts))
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

int HelperMain(int argc, char** argv)
{
    audiobook::HelperOptions options;
    if (!audiobook::ReadOptions(argc, argv, true, options))
        return 1;
    std::vector<Sentence> sentences;
    if (!DecodeSentences(audiobook::ReadInput(), sentences))
        return audiobook::Fail(0, "malformed input");
    if (sentences.empty())
        return audiobook::Fail(0, "no text");
    BookInfo info{options.title, options.date, options.identifier};
    info.sections = options.sections;
    return audiobook::Finish(RenderBook(sentences, options.voice, info, options.output, audiobook::SayProgress));
}

}  // namespace daisy
