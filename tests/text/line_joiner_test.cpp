// Lines of a block joined as they are read: a word split by a hyphen at a line end is heard
// whole when hunspell knows it, compounds and elliptic compounds keep their hyphen, and the
// engine's own block text keeps its CR LF and hyphens.
#include "german_words.h"
#include "line_joiner.h"
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
    const char* name;
    const char* raw;
    const char* joined;
};

// Each row: the engine's block text (lines joined by CR LF) and what is read aloud.
const JoinCase kJoins[] = {
    {"hyphenated word", "Die Versiche-\r\nrung zahlt.", "Die Versicherung zahlt."},
    {"hyphenated word before punctuation", "ohne Gebüh-\r\nren, aber", "ohne Gebühren, aber"},
    {"compound with inner hyphens", "Ihre E-Mail-\r\nAdresse", "Ihre E-Mail-Adresse"},
    {"hyphen before a capitalised word", "die Nord-\r\nSüd-Verbindung", "die Nord-Süd-Verbindung"},
    {"elliptic compound with und", "Ein-\r\nund Ausgang", "Ein- und Ausgang"},
    {"elliptic compound with oder", "Haupt-\r\noder Nebensatz", "Haupt- oder Nebensatz"},
    {"elliptic compound with bis", "Vor-\r\nbis Nachmittag", "Vor- bis Nachmittag"},
    {"elliptic compound with sowie", "Ober-\r\nsowie Unterseite", "Ober- sowie Unterseite"},
    {"word known only with its hyphen", "eine Ad-\r\nhoc-Lösung", "eine Ad-hoc-Lösung"},
    {"unknown word with a lower-case continuation", "Qzxw-\r\nvbnk", "Qzxwvbnk"},
    {"compound the dictionary does not list", "Auf-\r\nzugsanlagen", "Aufzugsanlagen"},
    {"unlisted compound mid-sentence", "die Wegefüh-\r\nrung im Haus", "die Wegeführung im Haus"},
    {"unlisted compound before a comma", "die Brandschutz-\r\nklappenprüfung, dann", "die Brandschutzklappenprüfung, dann"},
    {"unknown word with a capitalised continuation", "Qzxw-\r\nVbnk", "Qzxw-Vbnk"},
    {"elliptic compound with bzw.", "Vor-\r\nbzw. Nachteile", "Vor- bzw. Nachteile"},
    {"elliptic compound with noch", "weder Haus-\r\nnoch Gartenarbeit", "weder Haus- noch Gartenarbeit"},
    {"elliptic compound with als", "sowohl Lehr-\r\nals auch Lernmittel", "sowohl Lehr- als auch Lernmittel"},
    {"elliptic compound with wie", "Haus-\r\nwie Gartenarbeit", "Haus- wie Gartenarbeit"},
    {"digit after the hyphen", "A-\r\n4-Blatt", "A-4-Blatt"},
    {"the raw text's several breaks", "Auf-\r\nzugsanlagen und Wegefüh-\r\nrung", "Aufzugsanlagen und Wegeführung"},
    {"dash at a line end", "Er kam –\r\nspät.", "Er kam – spät."},
    {"hyphen after a space", "Er kam -\r\nspät.", "Er kam - spät."},
    {"years", "von 1990-\r\n1995", "von 1990-1995"},
    {"typographic hyphen", "Versiche\u2010\r\nrung", "Versicherung"},
    {"hyphen before a new line of digits", "Seite-\r\n12", "Seite-12"},
    {"line without a hyphen", "eins\r\nzwei", "eins zwei"},
    {"hyphen at the very end", "Versiche-\r\n", "Versiche- "},
};

void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << c.name;
}

class HunspellJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(HunspellJoin, IsReadAsOneText)
{
    ASSERT_TRUE(GermanWords::shared().loaded()) << "hunspell-de-de is not installed";
    EXPECT_EQ(JoinLines(QString::fromUtf8(GetParam().raw)), QString::fromUtf8(GetParam().joined));
}

INSTANTIATE_TEST_SUITE_P(Lines, HunspellJoin, ::testing::ValuesIn(kJoins), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
});

// The dictionary alone decides between the joined word, the hyphenated one, and neither.
TEST(JoinLines, AsksTheWordTestForTheJoinedWordFirst)
{
    QStringList asked;
    auto only = [&](const QString& known) {
        return [&asked, known](const QString& w) {
            asked << w;
            return w == known;
        };
    };
    EXPECT_EQ(JoinLines("Abc-\r\ndef", only("Abcdef")), "Abcdef");
    EXPECT_EQ(asked, QStringList({"Abcdef"}));
    asked.clear();
    EXPECT_EQ(JoinLines("Abc-\r\ndef", only("Abc-def")), "Abc-def");
    EXPECT_EQ(asked, QStringList({"Abcdef", "Abc-def"}));
    // Known in neither form: the lower-case continuation is the rest of the word.
    EXPECT_EQ(JoinLines("Abc-\r\ndef", only("x")), "Abcdef");
}

TEST(GermanWords, AMissingDictionaryKnowsNoWord)
{
    const GermanWords none("/nonexistent/de_DE.aff", "/nonexistent/de_DE.dic");
    EXPECT_FALSE(none.loaded());
    EXPECT_FALSE(none.isWord("Haus"));
    EXPECT_TRUE(GermanWords::shared().isWord("Haus"));
}

// The engine hands the block over as recognised, its hyphen and CR LF included; only the
// joined text is whole.
TEST(JoinLines, LeavesTheEnginesBlockTextAsRecognised)
{
    const QString dir = testenv::makeDir("hyphen-page");
    const pagerender::Page page = pagerender::renderParagraphs(
        {"Die Versiche-\nrung zahlt den Schaden an Ein-\nund Ausgang der Auf-\nzugsanlagen."});
    ASSERT_TRUE(pagerender::savePng(page.image, dir + "/page.png"));
    nsocrtest::Session s;
    ASSERT_EQ(s.rc, 0);
    ASSERT_EQ(Img_LoadFile(s.img, (dir + "/page.png").toUtf8().constData()), 0);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const QStringList blocks = nsocrtest::blockTexts(s.img);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks.first(),
              "Die Versiche-\r\nrung zahlt den Schaden an Ein-\r\nund Ausgang der Auf-\r\nzugsanlagen.");
    EXPECT_EQ(JoinLines(blocks.first()), "Die Versicherung zahlt den Schaden an Ein- und Ausgang der Aufzugsanlagen.");
}

}  // namespace
