// Judging a text layer: words that read as text against the glyph codes of a font without a
// Unicode map, how much of a page's ink the words cover, and which of the layer's lines a
// recognised page still lacks.
#include "lib/layer_merge.h"
#include "worker/text_layer_check.h"

#include <gtest/gtest.h>

using namespace nsocr;
using namespace nsocr::worker;

TEST(TextLayer, WordsThatReadAsTextAgainstGlyphCodes)
{
    const struct {
        std::vector<std::string> words;
        bool text;
    } cases[] = {
        {{"Sehr", "geehrte", "Frau", "Köhler,"}, true},
        {{"Seite", "3", "von", "12"}, true},
        {{"47,11", "€", "§", "5", "Abs.", "2"}, true},
        {{"Straße", "Übermut", "Ärger"}, true},
        {{"Привет", "мир"}, true},
        {{"\x01\x02\x03", "\x04\x05", "\x06\x07\x08\x09"}, false},           // control codes
        {{"\xEE\x80\x81\xEE\x80\x82", "\xEE\x80\x83", "Ab"}, false},         // private use area
        {{"\xFF\xFE", "\xC3", "ok"}, false},                                  // malformed UTF-8
        {{"Tkbrdmfs", "Xvqrtkl", "Gsdjk", "der"}, false},                     // no vowel in most
        {{"Sehr", "\x01\x02", "Frau"}, true},                                 // one odd word
        // a table of contents: its dot leaders are neither text nor nonsense
        {{"1.1.", "The", "Name", ".", ".", ".", ".", ".", ".", ".", "5", "1.2.", "Grundkonzept", ".", ".", ".", "5"}, true},
        {{"\x01\x02", ".", ".", ".", ".", "\x03\x04"}, false},
        {{".", ".", "..."}, true},
        {{}, false},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& w : c.words)
            joined += w + " ";
        EXPECT_EQ(readsAsText(c.words), c.text) << joined;
    }
}

TEST(TextLayer, TheShareOfInkUnderTheWords)
{
    // A 100 x 100 page: a block of ink in its upper half, a line of ink near its foot.
    std::vector<std::uint8_t> page(100 * 100, 255);
    auto ink = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                page[static_cast<std::size_t>(y * 100 + x)] = 20;
    };
    ink(10, 10, 90, 50);  // 3200 pixels
    ink(10, 90, 50, 93);  // 120 pixels
    const Box footer{10, 90, 50, 93};
    const Box body{10, 10, 90, 50};
    EXPECT_NEAR(inkCovered(page.data(), 100, 100, 100, {footer}), 120.0 / 3320, 1e-9);
    EXPECT_DOUBLE_EQ(inkCovered(page.data(), 100, 100, 100, {footer, body}), 1.0);
    EXPECT_LT(inkCovered(page.data(), 100, 100, 100, {footer}), kMinCovered);
    // Boxes reaching over the page's edge are cut to it; a page without ink is covered.
    EXPECT_DOUBLE_EQ(inkCovered(page.data(), 100, 100, 100, {{-50, -50, 150, 150}}), 1.0);
    std::vector<std::uint8_t> blank(100 * 100, 255);
    EXPECT_DOUBLE_EQ(inkCovered(blank.data(), 100, 100, 100, {}), 1.0);
}

TEST(TextLayer, OnlyTheLinesRecognitionMissedAreKept)
{
    const std::vector<std::u16string> recognised = {u"Sehr geehrte Frau Köhler,\r\nIhr Antrag ist eingegangen.",
                                                    u"Mit freundlichen Grüßen"};
    const struct {
        std::vector<std::u16string> layer;
        std::vector<std::u16string> kept;
    } cases[] = {
        {{u"Seite 1 von 3"}, {u"Seite 1 von 3"}},
        {{u"SEHR GEEHRTE FRAU KÖHLER,"}, {}},                         // case aside, held
        {{u"Ihr Antrag ist eingegangcn."}, {}},                        // one word misread, held
        {{u"Mit freundlichen Grüßen\r\nGescannt am 3. März"}, {u"Gescannt am 3. März"}},
        {{u"Stempel: Eingang", u"---"}, {u"Stempel: Eingang"}},       // a line without words
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layerLinesNotRecognised(recognised, c.layer), c.kept);
}
