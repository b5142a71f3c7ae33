#include "daisy_book.h"

#include "durable_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace daisy {
namespace {

const char* const kContent = "content.html";

std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r':
        case '\n':
        case '\t': out += ' '; break;
        default:
            // Other control characters are not allowed in XML at all.
            if (static_cast<unsigned char>(c) >= 0x20 || c < 0)
                out += c;
        }
    }
    return out;
}

std::string meta(const std::string& name, const std::string& content)
{
    return "<meta name=\"" + name + "\" content=\"" + escaped(content) + "\" />\n";
}

std::string number(int n) { return std::to_string(n); }

std::string sentenceId(std::size_t i) { return "s" + std::to_string(i + 1); }
std::string textId(std::size_t i) { return "t" + std::to_string(i + 1); }

// SMIL's clock value with millisecond precision, "npt=12.345s".
std::string npt(double seconds)
{
    char text[48];
    std::snprintf(text, sizeof text, "npt=%.3fs", std::max(0.0, seconds));
    return text;
}

std::string xhtmlHead(const BookInfo& info)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"" + info.language + "\" xml:lang=\"" +
           info.language + "\">\n<head>\n"
           "<meta http-equiv=\"Content-type\" content=\"text/html; charset=utf-8\" />\n"
           "<title>" + escaped(info.title) + "</title>\n";
}

// A page begins at sentence i when it is the first or its page differs from the one before.
bool pageBegins(const std::vector<Sentence>& sentences, std::size_t i)
{
    return i == 0 || sentences[i].page != sentences[i - 1].page;
}

std::vector<int> pages(const std::vector<Sentence>& sentences)
{
    std::vector<int> list;
    for (std::size_t i = 0; i < sentences.size(); ++i)
        if (pageBegins(sentences, i))
            list.push_back(sentences[i].page);
    return list;
}

std::string pageTitle(int page, bool sections)
{
    return (sections ? "Abschnitt " : "Seite ") + std::to_string(page);
}

audiobook::Mp3Error writeFile(const std::string& path, const std::string& text)
{
    return {audiobook::WriteFileDurably(path, text, audiobook::FileMode::New), {}};
}

std::uint64_t fileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? std::uint64_t(info.st_size) : 0;
}

}  // namespace

std::vector<Section> PlanSections(const std::vector<Sentence>& sentences, bool fileSections)
{
    std::vector<Section> sections;
    const bool headings =
        std::any_of(sentences.begin(), sentences.end(), [](const Sentence& s) { return s.heading > 0; });
    // The printed levels of the headings still open: a heading's level in the book is one below
    // the open ones printed larger, so that headings of one printed level stand at one depth
    // however many levels the print skips ("§ 1" and "§ 2" under a title both at the second).
    std::vector<int> open;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const Sentence& s = sentences[i];
        const bool blockBegins = i == 0 || s.block != sentences[i - 1].block;
        const bool headingBegins = headings && s.heading > 0 && blockBegins;
        if (headingBegins) {
            Section section;
            section.first = i;
            while (!open.empty() && open.back() >= s.heading)
                open.pop_back();
            section.level = std::min(3, static_cast<int>(open.size()) + 1);
            open.push_back(s.heading);
            for (std::size_t j = i; j < sentences.size() && sentences[j].block == s.block; ++j)
                section.title += (j > i ? " " : "") + sentences[j].text;
            sections.push_back(section);
        } else if (i == 0 || (!headings && pageBegins(sentences, i))) {
            Section section;
            section.first = i;
            section.level = 1;
            section.title = pageTitle(s.page, fileSections);
            sections.push_back(section);
        }
        ++sections.back().count;
    }
    return sections;
}

std::string AudioFileName(std::size_t section)
{
    char name[32];
    std::snprintf(name, sizeof name, "%02zu.mp3", section + 1);
    return name;
}

std::string SmilFileName(std::size_t section)
{
    char name[32];
    std::snprintf(name, sizeof name, "%02zu.smil", section + 1);
    return name;
}

std::string ClockTime(double seconds)
{
    const long long total = std::llround(std::max(0.0, seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

namespace {

// A table's row as printed, its cells as header cells in the header row.
std::string TableRow(const Sentence& s, const std::string& id)
{
    const char* cell = s.headerRow ? "th" : "td";
    std::string row = "<tr id=\"" + id + "\">";
    for (const std::string& text : s.cells)
        row += std::string("<") + cell + ">" + escaped(text) + "</" + cell + ">";
    return row + "</tr>\n";
}

}  // namespace

std::string ContentHtml(const BookInfo& info, const std::vector<Sentence>& sentences,
                        const std::vector<Section>& sections)
{
    std::string out = xhtmlHead(info) + "</head>\n<body>\n";
    // Headings of their own text are headings here too; a page's section has none in the text.
    std::vector<int> headingLevel(sentences.size(), 0);
    for (const Section& section : sections)
        if (sentences[section.first].heading > 0)
            for (std::size_t i = section.first;
                 i < sentences.size() && sentences[i].block == sentences[section.first].block; ++i)
                headingLevel[i] = section.level;
    // What element the sentence before stands in, closed when the next one needs another.
    std::string closing;
    const auto close = [&] {
        out += closing;
        closing.clear();
    };
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const Sentence& s = sentences[i];
        const bool blockBegins = i == 0 || s.block != sentences[i - 1].block || pageBegins(sentences, i);
        if (pageBegins(sentences, i) && !info.sections) {
            close();
            out += "<p><span class=\"page-normal\" id=\"page" + number(s.page) + "\">" + number(s.page) +
                   "</span></p>\n";
        }
        if (!s.cells.empty()) {  // a table's row: the row itself is what the clip points at
            const bool tableGoesOn = !blockBegins && !closing.empty() && closing.rfind("</table>", 0) == 0;
            if (!tableGoesOn) {
                close();
                out += "<table>\n";
                closing = "</table>\n";
            }
            out += TableRow(s, sentenceId(i));
            continue;
        }
        if (blockBegins || closing.rfind("</table>", 0) == 0) {
            close();
            const bool heading = headingLevel[i] > 0;
            out += heading ? "<h" + number(headingLevel[i]) + ">" : "<p>";
            closing = heading ? "</h" + number(headingLevel[i]) + ">\n" : "</p>\n";
        } else {
            out += ' ';
        }
        out += "<span id=\"" + sentenceId(i) + "\">" + escaped(s.text) + "</span>";
    }
    close();
    return out + "</body>\n</html>\n";
}

std::string SmilFile(const BookInfo& info, const std::vector<Section>& sections, std::size_t section,
                     const std::vector<Clip>& clips, const std::vector<double>& seconds)
{
    double elapsed = 0;
    for (std::size_t k = 0; k < section; ++k)
        elapsed += seconds[k];
    const Section& part = sections[section];
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<!DOCTYPE smil PUBLIC \"-//W3C//DTD SMIL 1.0//EN\" "
                      "\"http://www.w3.org/TR/REC-smil/SMIL10.dtd\">\n<smil>\n<head>\n";
    out += meta("dc:format", "Daisy 2.02") + meta("dc:title", info.title) + meta("dc:identifier", info.identifier) +
           meta("ncc:generator", info.generator) + meta("ncc:totalElapsedTime", ClockTime(elapsed)) +
           meta("ncc:timeInThisSmil", ClockTime(seconds[section]));
    out += "<layout>\n<region id=\"txtView\" />\n</layout>\n</head>\n<body>\n";
    char dur[48];
    std::snprintf(dur, sizeof dur, "%.3fs", seconds[section]);
    out += "<seq dur=\"" + std::string(dur) + "\">\n";
    const std::string audio = AudioFileName(section);
    for (std::size_t i = part.first; i < part.first + part.count; ++i) {
        const std::string n = std::to_string(i + 1);
        out += "<par endsync=\"last\" id=\"par" + n + "\">\n";
        out += "<text src=\"" + std::string(kContent) + "#" + sentenceId(i) + "\" id=\"" + textId(i) + "\" />\n";
        out += "<audio src=\"" + audio + "\" clip-begin=\"" + npt(clips[i].begin) + "\" clip-end=\"" +
               npt(clips[i].end) + "\" id=\"a" + n + "\" />\n";
        out += "</par>\n";
    }
    return out + "</seq>\n</body>\n</smil>\n";
}

std::string NccHtml(const BookInfo& info, const std::vector<Sentence>& sentences,
                    const std::vector<Section>& sections, const std::vector<double>& seconds,
                    std::uint64_t otherBytes)
{
    const std::vector<int> pageList = info.sections ? std::vector<int>() : pages(sentences);
    double total = 0;
    for (double s : seconds)
        total += s;
    int depth = 1;
    for (const Section& section : sections)
        depth = std::max(depth, section.level);
    const int maxPage = pageList.empty() ? 0 : *std::max_element(pageList.begin(), pageList.end());
    const std::size_t files = 2 + 2 * sections.size();

    std::string body;
    std::size_t next = 0;  // next section
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        // Which section the sentence is in: its SMIL file holds the sentence's clip.
        std::size_t section = next > 0 ? next - 1 : 0;
        const bool sectionBegins = next < sections.size() && sections[next].first == i;
        if (sectionBegins)
            section = next;
        const std::string target = SmilFileName(section) + "#" + textId(i);
        // The body begins with the book's title as its first heading, where the first
        // section begins; every other section under its own heading.
        if (sectionBegins) {
            const std::string h = "h" + number(sections[next].level);
            const std::string title = next == 0 ? info.title : sections[next].title;
            body += "<" + h + (next == 0 ? " class=\"title\"" : "") + " id=\"nav" + number(int(next) + 1) +
                    "\"><a href=\"" + target + "\">" + escaped(title) + "</a></" + h + ">\n";
            ++next;
        }
        // A page that begins with a section follows its heading: a heading belongs to the
        // page it stands on.
        if (pageBegins(sentences, i) && !info.sections) {
            const std::string page = number(sentences[i].page);
            body += "<span class=\"page-normal\" id=\"p" + page + "\"><a href=\"" + target + "\">" + page +
                    "</a></span>\n";
        }
    }

    const auto document = [&](std::uint64_t kiloBytes) {
        std::string head = xhtmlHead(info);
        head += meta("dc:title", info.title) + meta("dc:creator", "Unbekannt") + meta("dc:date", info.date) +
                meta("dc:format", "Daisy 2.02") + meta("dc:identifier", info.identifier) +
                meta("dc:language", info.language) + meta("dc:publisher", info.generator) +
                meta("ncc:charset", "utf-8") + meta("ncc:generator", info.generator) +
                meta("ncc:narrator", "espeak-ng") + meta("ncc:multimediaType", "audioFullText") +
                meta("ncc:totalTime", ClockTime(total)) + meta("ncc:depth", number(depth)) +
                meta("ncc:tocItems", std::to_string(sections.size() + pageList.size())) +
                meta("ncc:pageNormal", std::to_string(pageList.size())) +
                meta("ncc:maxPageNormal", number(maxPage)) + meta("ncc:pageFront", "0") +
                meta("ncc:pageSpecial", "0") + meta("ncc:footnotes", "0") + meta("ncc:sidebars", "0") +
                meta("ncc:prodNotes", "0") + meta("ncc:setInfo", "1 of 1") +
                meta("ncc:files", std::to_string(files)) + meta("ncc:kByteSize", std::to_string(kiloBytes));
        return head + "</head>\n<body>\n" + body + "</body>\n</html>\n";
    };
    // The size counts the ncc itself: one more pass settles the number's own digits.
    std::uint64_t kiloBytes = (otherBytes + document(0).size() + 1023) / 1024;
    kiloBytes = (otherBytes + document(kiloBytes).size() + 1023) / 1024;
    return document(kiloBytes);
}

audiobook::Mp3Error WriteBook(const std::string& folder, const BookInfo& info,
                              const std::vector<Sentence>& sentences, const std::vector<Section>& sections,
                              const std::vector<Clip>& clips, const std::vector<double>& seconds)
{
    std::uint64_t bytes = 0;
    const std::string content = ContentHtml(info, sentences, sections);
    if (audiobook::Mp3Error e = writeFile(folder + "/" + kContent, content))
        return e;
    bytes += content.size();
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const std::string smil = SmilFile(info, sections, k, clips, seconds);
        if (audiobook::Mp3Error e = writeFile(folder + "/" + SmilFileName(k), smil))
            return e;
        bytes += smil.size() + fileSize(folder + "/" + AudioFileName(k));
    }
    return writeFile(folder + "/ncc.html", NccHtml(info, sentences, sections, seconds, bytes));
}

}  // namespace daisy
