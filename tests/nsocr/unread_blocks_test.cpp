// The recognised page's blocks where they stand: blocks read on a second look go in among them
// in reading order, lines of marks and marks read in a picture are taken out.
#include "nsocr.h"
#include "worker/unread_blocks.h"

#include <gtest/gtest.h>

using namespace nsocr::worker;
using InkBox = nsocr::worker::Box;  // Leptonica has a Box of its own

namespace {

PlacedBlock block(const char* text, InkBox box)
{
    return {{text, 0, NSOCR_BLOCK_TEXT}, box, true};
}

std::string order(const std::vector<PlacedBlock>& blocks)
{
    std::string s;
    for (const auto& b : blocks)
        s += b.block.text;
    return s;
}

SeenWord word(const char* text, float confidence, bool dictionary, InkBox box = {0, 0, 10, 10})
{
    return {text, box, confidence, dictionary};
}

}  // namespace

TEST(UnreadBlocks, ABlockGoesWhereItStandsInItsColumn)
{
    // Two columns, read left column first; a table whose place is unknown between them.
    const std::vector<PlacedBlock> page = {
        block("A", {100, 100, 900, 400}), block("B", {100, 500, 900, 800}),
        {{"T", 0, NSOCR_BLOCK_TABLE}, {}, false},
        block("C", {1000, 100, 1900, 400}), block("D", {1000, 500, 1900, 800}),
    };
    const struct {
        const char* where;
        InkBox box;
        const char* order;
    } cases[] = {
        {"right column, between its blocks", {1500, 420, 1900, 470}, "ABTCxD"},
        {"left column, above its first block", {100, 40, 600, 80}, "xABTCD"},
        {"left column, below its last block", {100, 900, 600, 950}, "ABxTCD"},
        {"right column, below all", {1000, 900, 1400, 950}, "ABTCDx"},
        {"in the gutter, no column's", {920, 450, 980, 480}, "AxBTCD"},
        {"below everything, in no column", {2000, 2000, 2100, 2050}, "ABTCDx"},
    };
    for (const auto& c : cases) {
        std::vector<PlacedBlock> blocks = page;
        InsertInReadingOrder(blocks, block("x", c.box));
        EXPECT_EQ(order(blocks), c.order) << c.where;
    }
}

TEST(UnreadBlocks, MarksAreTakenOutOfTheBlocks)
{
    const InkBox picture{0, 1000, 1000, 2000};
    const InkBox inPicture{100, 1100, 200, 1150};
    const std::vector<SeenLine> lines = {
        {"Sehr geehrte Frau", {0, 0, 900, 50}, {word("Sehr", 96, true), word("geehrte", 95, true), word("Frau", 96, true)}},
        {"NIS IRA AZ", {0, 60, 900, 110}, {word("NIS", 35, false), word("IRA", 26, false), word("AZ", 83, false)}},
        {"J Neu: Kundenportal", {0, 1100, 900, 1150},
         {word("J", 40, false, inPicture), word("Neu:", 92, true), word("Kundenportal", 90, false)}},
        {"Kunden-Nr. 4017", {0, 2100, 900, 2150}, {word("Kunden-Nr.", 45, false), word("4017", 91, false)}},
        {"N Zu, y", {0, 2500, 900, 2550}, {word("N", 59, false), word("Zu,", 24, true), word("y", 7, false)}},
        {"S N, NN", {0, 2560, 900, 2900}, {word("S", 0, false), word("N,", 35, false), word("NN", 1, false)}},
        {"y N", {0, 3000, 200, 3050}, {word("y", 7, false), word("N", 20, false)}},
    };
    const std::vector<nsocr::proto::TextBlock> blocks = {
        {"Sehr geehrte Frau\r\nNIS IRA AZ", 0, NSOCR_BLOCK_TEXT},
        {"J Neu: Kundenportal\r\nKunden-Nr. 4017", 0, NSOCR_BLOCK_TEXT},
        {"N Zu, y\r\nS N, NN", 0, NSOCR_BLOCK_TEXT},     // a drawing read as letters
        {"y N", 0, NSOCR_BLOCK_TEXT},                     // a speck or two
        {"Nie gelesen", 0, NSOCR_BLOCK_TEXT},             // no line of it found: as it is
    };
    const std::vector<PlacedBlock> placed = PlaceBlocks(blocks, lines, {picture}, 300);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].block.text, "Sehr geehrte Frau");
    // Out of the picture, a word of low confidence stays: only in a picture is it a mark.
    EXPECT_EQ(placed[1].block.text, "Neu: Kundenportal\r\nKunden-Nr. 4017");
    EXPECT_EQ(placed[2].block.kind, std::uint32_t(NSOCR_BLOCK_FIGURE));
    EXPECT_EQ(placed[2].block.text, "");
    EXPECT_EQ(placed[2].box.top, 2500);
    EXPECT_EQ(placed[2].box.bottom, 2900);
    EXPECT_EQ(placed[3].block.text, "Nie gelesen");
    EXPECT_FALSE(placed[3].placed);
}
