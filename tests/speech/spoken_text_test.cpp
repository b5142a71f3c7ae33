// What espeak-ng is handed for a text: the shared splitter's sentences, from a code point
// on, each written so that espeak-ng reads no sentence end inside it.
#include "SpokenText.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    {"an IBAN in groups is spelled",
     "Überweisungscode: an Energie AG, IBAN DE89 3704 0044 0532 0130 00, 7,05 Euro, Verwendungszweck Rg. 12.",
     "Überweisungscode: an Energie AG, IBAN D E 8 9, 3 7 0 4, 0 0 4 4, 0 5 3 2, 0 1 3 0, 0 0, 7,05 Euro, "
     "Verwendungszweck Rg\u2024 12."},
    {"letters inside an IBAN and a sentence end after it", "Die IBAN GB82 WEST 1234 5698 7654 32.",
     "Die IBAN G B 8 2, W E S T, 1 2 3 4, 5 6 9 8, 7 6 5 4, 3 2."},
    {"a word after a full last group is not taken into it", "IBAN AT61 1904 3002 3457 3201 BIC BKAUATWW",
     "IBAN A T 6 1, 1 9 0 4, 3 0 0 2, 3 4 5 7, 3 2 0 1 BIC BKAUATWW"},
    {"a wrong check digit: not an IBAN", "IBAN DE89 3704 0044 0532 0130 01, danke.",
     "IBAN DE89 3704 0044 0532 0130 01, danke."},
    {"not in groups", "IBAN DE89370400440532013000 bitte.", "IBAN DE89370400440532013000 bitte."},
    {"groups of digits elsewhere", "Kundennummer 3704 0044 0532 und DE89 3704 0044 0532 0130 00.",
     "Kundennummer 3704 0044 0532 und DE89 3704 0044 0532 0130 00."},
    {"IBAN inside a word", "LIBAN DE89 3704 0044 0532 0130 00.", "LIBAN DE89 3704 0044 0532 0130 00."},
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

// A spelled IBAN makes the speakable text longer: each of its code points still finds its
// place in the text, the ones put in fall on the character before them, and the sentence after
// it (its start and its words) keeps its place.
TEST(SpokenSentences, FindTheirPlaceInTheTextPastASpelledIban)
{
    const QString text = QString::fromUtf8("\U0001F600 Zahlen an IBAN NO93 8601 1117 947, 5,00 Euro. Danke.");
    const auto all = speech::SpokenSentences(text, 0);
    ASSERT_EQ(all.size(), 2u);
    const QString speakable = QString::fromStdString(all[0].speakable);
    EXPECT_EQ(speakable, QString::fromUtf8("\U0001F600 Zahlen an IBAN N O 9 3, 8 6 0 1, 1 1 1 7, 9 4 7, 5,00 Euro."));
    const std::u32string spoken = speakable.toStdU32String(), original = text.toStdU32String();
    for (int p = 0; p < int(spoken.size()); ++p) {
        const bool added = std::binary_search(all[0].added.begin(), all[0].added.end(), p);
        if (!added) {
            EXPECT_EQ(spoken[std::size_t(p)], original[std::size_t(speech::TextCodePoint(all[0], p))]) << p;
        }
    }
    EXPECT_EQ(all[0].added.size(), spoken.size() - std::size_t(all[0].end - all[0].start));
    const int euro = int(spoken.find(U"Euro"));
    EXPECT_EQ(speech::TextCodePoint(all[0], euro), int(original.find(U"Euro")));
    EXPECT_EQ(speech::TextCodePoint(all[0], int(spoken.size())), all[0].end);
    EXPECT_EQ(all[1].start, int(original.find(U"Danke")));
    EXPECT_TRUE(all[1].added.empty());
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
