// Headings from the sizes of a page's lines: what is a heading, of which level, and where the
// layout's blocks are split to set a heading apart from the paragraph it was joined with.
#include "worker/headings.h"
#include "worker/outline.h"
#include "worker/contents_lines.h"

#include <gtest/gtest.h>

using nsocr::proto::TextBlock;
using nsocr::worker::BlocksWithHeadings;
using nsocr::worker::LayoutLine;

namespace {

const std::string kBody = "Der Antrag ist bis zum Ende des Monats beim Amt einzureichen, mit allen";
const std::string kBody2 = "Unterlagen, die das Schreiben vom Mai nennt, und einer Kopie des Ausweises.";

// A line of the given size, bold or not, in the layout's block `block`.
LayoutLine L(const std::string& text, double size, bool bold, int block)
{
    LayoutLine line;
    line.text = text;
    line.size = size;
    line.bold = bold;
    line.block = block;
    return line;
}

}  // namespace

TEST(Headings, LevelsFollowHowMuchLargerAShortBlockIsSet)
{
    const struct {
        const char* name;
        std::vector<LayoutLine> lines;
        std::vector<TextBlock> blocks;
    } cases[] = {
        {"a title, a section and a subsection above their paragraphs",
         {L("Bericht 2026", 24, false, 0), L(kBody, 11, false, 1), L(kBody2, 11, false, 1),
          L("1. Anlass", 16, false, 2), L(kBody, 11, false, 3), L("1.1 Vorgeschichte", 13.5, false, 4),
          L(kBody2, 11, false, 5)},
         {{"Bericht 2026", 1}, {kBody + "\r\n" + kBody2, 0}, {"1. Anlass", 2}, {kBody, 0},
          {"1.1 Vorgeschichte", 3}, {kBody2, 0}}},
        {"a heading the layout joined with its paragraph is set apart",
         {L("Kündigung", 20, false, 0), L(kBody, 10, false, 0), L(kBody2, 10, false, 0)},
         {{"Kündigung", 1}, {kBody + "\r\n" + kBody2, 0}}},
        {"bold and not ending as a sentence: the smallest heading",
         {L("Fristen", 11, true, 0), L(kBody, 11, false, 1), L("Wichtig ist das Datum.", 11, true, 2),
          L(kBody2, 11, false, 3)},
         {{"Fristen", 3}, {kBody, 0}, {"Wichtig ist das Datum.", 0}, {kBody2, 0}}},
        {"a bold line the layout joined with its paragraph is set apart",
         {L("§ 3 Gemeinnützigkeit", 11, true, 0), L(kBody, 11, false, 0), L(kBody2, 11, false, 0)},
         {{"§ 3 Gemeinnützigkeit", 3}, {kBody + "\r\n" + kBody2, 0}}},
        {"a paragraph whose first line is bold to its end stays whole",
         {L(kBody, 11, true, 0), L(kBody2, 11, false, 0)},
         {{kBody + "\r\n" + kBody2, 0}}},
        {"bold text throughout has no bold headings",
         {L("Fristen", 11, true, 0), L(kBody, 11, true, 1), L(kBody2, 11, true, 2)},
         {{"Fristen", 0}, {kBody, 0}, {kBody2, 0}}},
        {"large but long: a paragraph in large print, not a heading",
         {L(kBody, 18, false, 0), L(kBody2, 18, false, 0), L(kBody, 18, false, 0), L(kBody, 11, false, 1),
          L(kBody2, 11, false, 1), L(kBody, 11, false, 1), L(kBody2, 11, false, 1)},
         {{kBody + "\r\n" + kBody2 + "\r\n" + kBody, 0}, {kBody + "\r\n" + kBody2 + "\r\n" + kBody + "\r\n" + kBody2, 0}}},
        {"a large line with nothing below it on the page is text",
         {L(kBody, 11, false, 0), L(kBody2, 11, false, 0), L("Ende", 20, false, 1)},
         {{kBody + "\r\n" + kBody2, 0}, {"Ende", 0}}},
        {"slightly larger is not larger",
         {L("Anlage", 12, false, 0), L(kBody, 11, false, 1)},
         {{"Anlage", 0}, {kBody, 0}}},
        {"no lines", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BlocksWithHeadings(c.lines), c.blocks);
    }
}

// Where the file has an outline, its entries are the headings, found by their titles (also after
// a section number the entry leaves out), and a large or bold line that is no entry is text.
TEST(Headings, TheDocumentsOutlineNamesTheHeadings)
{
    using nsocr::worker::Outline;
    const Outline outline({{"Einleitung", 1}, {"2.1 Aufbau", 2}, {"Kleinteile", 3}, {"Tiefer", 5}});
    // The entry "2.1 Aufbau" printed without its number ("Aufbau" beside a number in the margin).
    const struct {
        const char* line;
        int level;
    } lines[] = {{"Einleitung", 1},       {"1  EINLEITUNG", 1},      {"2.1 Aufbau", 2},   {"2.1   aufbau", 2},
                 {"Aufbau", 2},           {"Kleinteile", 3},         {"Tiefer", 3},       {"Die Einleitung", 0},
                 {"1 Einleitung . . . 3", 0}, {"", 0}};
    for (const auto& l : lines)
        EXPECT_EQ(outline.levelOf(l.line), l.level) << l.line;

    std::vector<LayoutLine> page = {L("Einleitung", 11, false, 0), L(kBody, 11, false, 0), L("Groß gesetzt", 20, false, 1),
                                    L(kBody2, 11, false, 2), L("Inhalt", 11, false, 3), L("Einleitung . . . . 3", 11, false, 3),
                                    L("Kleinteile", 11, false, 3)};
    outline.mark(page);
    EXPECT_EQ(BlocksWithHeadings(page),
              (std::vector<TextBlock>{{"Einleitung", 1},
                                      {kBody, 0},
                                      {"Groß gesetzt", 0},
                                      {kBody2, 0},
                                      {"Inhalt\r\nEinleitung . . . . 3\r\nKleinteile", 0}}));
    Outline().mark(page);  // no outline: the sizes decide again
    EXPECT_EQ(BlocksWithHeadings(page)[1], (TextBlock{"Groß gesetzt", 1}));
}

// A contents line is read as its title and page: the dot leaders between them give way to one
// space; an ellipsis, or dots not followed by a page number, stay.
TEST(Headings, ContentsLinesLoseTheirDotLeaders)
{
    using nsocr::worker::WithoutDotLeaders;
    const struct {
        const char* line;
        const char* read;
    } cases[] = {
        {"4.1 How to Change the Translation . . . . . . . 2", "4.1 How to Change the Translation 2"},
        {"Einleitung..............12", "Einleitung 12"},
        {"Vorwort . . . . xiv", "Vorwort xiv"},
        {"Und dann... kam er.", "Und dann... kam er."},
        {"Siehe Seite 3...", "Siehe Seite 3..."},
        {"1.2. Grundkonzept . . . . . . .", "1.2. Grundkonzept"},
        {"Und dann....", "Und dann"},
        {"Er zögerte ... und ging.", "Er zögerte ... und ging."},
        {"Kapitel 1.2.3 Anfang 7", "Kapitel 1.2.3 Anfang 7"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutDotLeaders(c.line), c.read) << c.line;
}
