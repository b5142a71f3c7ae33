// What espeak-ng is handed for a text: the shared splitter's sentences, from a code point
// on, each written so that espeak-ng reads no sentence end inside it.
#include "SpokenText.h"

#include <gtest/gtest.h>

namespace {

struct SpeakableCase {
    const char* name;
    const char* sentence;
    const char* speakable;
};

const SpeakableCase kSpeakable[] = {
    {"abbreviations", "Das gilt z. B. für Dr. Weber.", "Das gilt z\u2024 B\u2024 für Dr\u2024 Weber."},
    {"paragraph reference", "Nach § 5 Abs. 2 gilt das.", "Nach § 5 Abs\u2024 2 gilt das."},
    {"ordinal before a month", "Wir kommen am 3. Oktober.", "Wir kommen am 3. oktober."},
    {"ordinal before an acronym keeps its capitals", "Das 2. EU-Paket kommt.", "Das 2. EU-Paket kommt."},
    {"list label", "2. Die Kaution folgt.", "2: Die Kaution folgt."},
    {"closed abbreviation and date untouched", "Das gilt z.B. am 13.12.2026 um 14.30 Uhr.",
     "Das gilt z.B\u2024 am 13.12.2026 um 14.30 Uhr."},
    {"own end and quotes kept", "„Komm, Dr. Weber.“", "„Komm, Dr\u2024 Weber.“"},
    {"ellipsis kept", "Er sagte … nichts.", "Er sagte … nichts."},
};

void PrintTo(const SpeakableCase& c, std::ostream* os)
{
    *os << c.name;
}

class Speakable : public ::testing::TestWithParam<SpeakableCase> {};

TEST_P(Speakable, HasNoSentenceEndInsideForEspeak)
{
    EXPECT_EQ(speech::SpeakableSentence(QString::fromUtf8(GetParam().sentence)),
              QString::fromUtf8(GetParam().speakable));
}

INSTANTIATE_TEST_SUITE_P(Sentences, Speakable, ::testing::ValuesIn(kSpeakable), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
});

// Code points, not UTF-16 units: a character outside the BMP counts once.
TEST(SpokenSentences, StartAtTheSplittersSentencesInCodePoints)
{
    const QString text = QString::fromUtf8("\U0001F600 Sie kam mit Dr. Weber. Er ging. Dann nichts.");
    const auto all = speech::SpokenSentences(text, 0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].start, 0);
    EXPECT_EQ(all[0].speakable, "\U0001F600 Sie kam mit Dr\u2024 Weber.");
    EXPECT_EQ(all[1].start, 25);  // "Er", one code point for the emoji
    EXPECT_EQ(all[1].end, 33);
    EXPECT_EQ(all[2].speakable, "Dann nichts.");
    // From inside the second sentence: the rest of it, then the third.
    const auto rest = speech::SpokenSentences(text, 28);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].start, 28);
    EXPECT_EQ(rest[0].speakable, "ging.");
    EXPECT_EQ(rest[1].start, 34);
    EXPECT_TRUE(speech::SpokenSentences(QStringLiteral("  "), 0).empty());
}

// Each line is a paragraph judged on its own; a partial first sentence keeps its line's language.
TEST(SpokenSentences, KnowTheLanguageOfTheirParagraph)
{
    const QString text = QStringLiteral("Bitte lesen Sie die Anleitung sorgfältig durch.\n"
                                        "Please read the manual carefully. Keep it for later use.\n"
                                        "Danke schön.");
    const auto all = speech::SpokenSentences(text, 0);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_FALSE(all[0].english);
    EXPECT_TRUE(all[1].english);
    EXPECT_TRUE(all[2].english);
    EXPECT_FALSE(all[3].english);
    const auto rest = speech::SpokenSentences(text, int(text.indexOf("Keep")) + 5);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_TRUE(rest[0].english);
    EXPECT_EQ(speech::EnglishVoice(""), "en");
    EXPECT_EQ(speech::EnglishVoice("de+f3"), "en+f3");
}

}  // namespace
