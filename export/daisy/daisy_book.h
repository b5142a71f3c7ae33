// A DAISY 2.02 talking book, full text and full audio ("audioFullText"): the navigation
// centre ncc.html, the text content.html with an id for every sentence, and one SMIL file
// per section that pairs each sentence with its clip in the section's MP3 file. Plain C++
// (no Qt): the export helper process writes the book.
#pragma once

#include "mp3_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace daisy {

struct Sentence {
    std::string text;  // UTF-8, as spoken
    int page = 1;      // 1-based page of the document
    int block = 0;     // paragraph: consecutive sentences with the same block share one
    int heading = 0;   // 0: body text; 1 to 3: the paragraph is a heading of that level
    // A table's row: its cells as printed (the sentence reads them with their headers); empty for
    // any other sentence. Rows of one block make one table, the first of them its header row
    // when `headerRow`.
    std::vector<std::string> cells;
    bool headerRow = false;
};

// A part of the book with its own heading in the ncc, SMIL file and audio file.
struct Section {
    std::size_t first = 0;  // index of its first sentence
    std::size_t count = 0;
    int level = 1;          // h1 to h3 in the ncc
    std::string title;      // the heading's text, or "Seite N" for a page
};

// Where a sentence is heard in its section's audio file, in seconds.
struct Clip {
    double begin = 0;
    double end = 0;
};

struct BookInfo {
    std::string title;       // dc:title: the first words of the text
    std::string date;        // dc:date, yyyy-mm-dd
    std::string identifier;  // dc:identifier, unique for every book
    std::string generator = "Pagevox";
    std::string language = "de";
    bool sections = false;   // its pages are sections of a file without printed pages: no page
                             // numbers, sections titled "Abschnitt N"
};

// Sections by heading where the text has headings (text before the first heading gets
// one of its own, titled by its page), else one section for every page. Heading levels are
// made valid for the ncc: the first is h1, none is deeper than one below the one before.
std::vector<Section> PlanSections(const std::vector<Sentence>& sentences, bool fileSections = false);

// "01.mp3", "01.smil", ... for the n-th section (0-based).
std::string AudioFileName(std::size_t section);
std::string SmilFileName(std::size_t section);

// The documents, as text. clips[i] belongs to sentences[i]; seconds[k] is the length of
// section k's audio as a player hears it. The ncc's body begins with the book's title as
// <h1 class="title">, the first section's heading; each page's entry follows the heading
// of the section that begins with it.
std::string ContentHtml(const BookInfo& info, const std::vector<Sentence>& sentences,
                        const std::vector<Section>& sections);
std::string SmilFile(const BookInfo& info, const std::vector<Section>& sections, std::size_t section,
                     const std::vector<Clip>& clips, const std::vector<double>& seconds);
std::string NccHtml(const BookInfo& info, const std::vector<Sentence>& sentences,
                    const std::vector<Section>& sections, const std::vector<double>& seconds,
                    std::uint64_t otherBytes);  // the size of every other file of the book

// Writes content.html, the SMIL files and ncc.html into the folder, which already holds the
// audio files; each file synced to disk. ncc.html comes last: a folder with it is complete.
audiobook::Mp3Error WriteBook(const std::string& folder, const BookInfo& info,
                              const std::vector<Sentence>& sentences, const std::vector<Section>& sections,
                              const std::vector<Clip>& clips, const std::vector<double>& seconds);

// "0:01:05": hours, minutes and seconds, rounded to the second.
std::string ClockTime(double seconds);

}  // namespace daisy
