#include "speech_to_mp3.h"

namespace audiobook {
namespace {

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

std::string ChapterTitle(int page, bool sections)
{
    return (sections ? "Abschnitt " : "Seite ") + std::to_string(page);
}

Mp3Error RenderAudioBook(const std::vector<Block>& blocks, const VoiceSettings& voice, const std::string& title,
                         const std::string& path, const std::function<void(int)>& progress, bool sections)
{
    EspeakSession espeak;
    if (Mp3Error e = espeak.start(voice))
        return e;
    const std::vector<int> pages = pagesWithText(blocks);
    Mp3Settings settings;
    settings.sampleRate = espeak.sampleRate();
    settings.title = title;
    if (pages.size() > 1)
        for (int page : pages)
            settings.chapterTitles.push_back(ChapterTitle(page, sections));

    Mp3Writer writer;
    if (Mp3Error e = writer.open(path, settings))
        return e;
    std::size_t total = 0;
    for (const Block& block : blocks)
        total += block.text.size();
    std::size_t done = 0;
    std::size_t chapter = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0 && blocks[i].page != blocks[i - 1].page)
            ++chapter;
        writer.beginChapter(chapter);
        if (Mp3Error e = espeak.speak(blocks[i].text, writer))
            return e;
        done += blocks[i].text.size();
        progress(total ? int(done * 1000 / total) : 1000);
    }
    return writer.finish();
}

}  // namespace audiobook
