// Headings from the sizes of a page's lines: what is a heading, of which level, and where the
// layout's blocks are split to set a heading apart from the paragraph it was joined with.
#include "worker/headings.h"

#include <gtest/gtest.h>

using nsocr::proto::TextBlock;
using nsocr::worker::BlocksWithHeadings;
using nsocr::worker::LayoutLine;

namespace {

const std::string kBody = "Der Antrag ist bis zum Ende des Monats beim Amt einzureichen, mit allen";
const std::string kBody2 = "Unterlagen, die das Schreiben vom Mai nennt, und einer Kopie des Ausweises.";

}  // namespace

TEST(Headings, LevelsFollowHowMuchLargerAShortBlockIsSet)
{
    const struct {
        const char* name;
        std::vector<LayoutLine> lines;
        std::vector<TextBlock> blocks;
    } cases[] = {
        {"a title, a section and a subsection above their paragraphs",
         {{"Bericht 2026", 24, false, 0}, {kBody, 11, false, 1}, {kBody2, 11, false, 1},
          {"1. Anlass", 16, false, 2}, {kBody, 11, false, 3}, {"1.1 Vorgeschichte", 13.5, false, 4},
          {kBody2, 11, false, 5}},
         {{"Bericht 2026", 1}, {kBody + "\r\n" + kBody2, 0}, {"1. Anlass", 2}, {kBody, 0},
          {"1.1 Vorgeschichte", 3}, {kBody2, 0}}},
        {"a heading the layout joined with its paragraph is set apart",
         {{"Kündigung", 20, false, 0}, {kBody, 10, false, 0}, {kBody2, 10, false, 0}},
         {{"Kündigung", 1}, {kBody + "\r\n" + kBody2, 0}}},
        {"bold and not ending as a sentence: the smallest heading",
         {{"Fristen", 11, true, 0}, {kBody, 11, false, 1}, {"Wichtig ist das Datum.", 11, true, 2},
          {kBody2, 11, false, 3}},
         {{"Fristen", 3}, {kBody, 0}, {"Wichtig ist das Datum.", 0}, {kBody2, 0}}},
        {"bold text throughout has no bold headings",
         {{"Fristen", 11, true, 0}, {kBody, 11, true, 1}, {kBody2, 11, true, 2}},
         {{"Fristen", 0}, {kBody, 0}, {kBody2, 0}}},
        {"large but long: a paragraph in large print, not a heading",
         {{kBody, 18, false, 0}, {kBody2, 18, false, 0}, {kBody, 18, false, 0}, {kBody, 11, false, 1},
          {kBody2, 11, false, 1}, {kBody, 11, false, 1}, {kBody2, 11, false, 1}},
         {{kBody + "\r\n" + kBody2 + "\r\n" + kBody, 0}, {kBody + "\r\n" + kBody2 + "\r\n" + kBody + "\r\n" + kBody2, 0}}},
        {"a large line with nothing below it on the page is text",
         {{kBody, 11, false, 0}, {kBody2, 11, false, 0}, {"Ende", 20, false, 1}},
         {{kBody + "\r\n" + kBody2, 0}, {"Ende", 0}}},
        {"slightly larger is not larger",
         {{"Anlage", 12, false, 0}, {kBody, 11, false, 1}},
         {{"Anlage", 0}, {kBody, 0}}},
        {"no lines", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BlocksWithHeadings(c.lines), c.blocks);
    }
}
