// A paragraph's language from its words: German unless clearly English, with hunspell's
// dictionaries and with word lists of the test's own.
#include "language_guess.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

struct LanguageCase {
    const char* name;
    const char* paragraph;
    TextLanguage language;
};

const LanguageCase kLanguages[] = {
    {"German letter", "Sehr geehrte Damen und Herren, vielen Dank für Ihr Schreiben vom 3. Mai.", TextLanguage::German},
    {"English letter", "Dear Sir or Madam, thank you for your letter of 3 May. We will reply soon.", TextLanguage::English},
    {"English manual", "Press the power button and hold it for five seconds until the light turns green.",
     TextLanguage::English},
    {"English with an apostrophe", "Please don't unplug the device while it's updating its software.",
     TextLanguage::English},
    {"German with English words", "Bitte schicken Sie uns das Update per E-Mail an den Support.", TextLanguage::German},
    {"short English line stays German", "Thank you very much.", TextLanguage::German},
    {"numbers and signs only", "12 34 56 78 90 § % &", TextLanguage::German},
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.name;
}

class Hunspell : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Hunspell, JudgesTheParagraphsLanguage)
{
    EXPECT_EQ(GuessLanguage(QString::fromUtf8(GetParam().paragraph)), GetParam().language);
}

INSTANTIATE_TEST_SUITE_P(Paragraphs, Hunspell, ::testing::ValuesIn(kLanguages), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
});

// The rule itself: words only one dictionary knows decide, German wins a tie, fewer than five
// words are German.
TEST(GuessLanguage, CountsWordsOnlyOneDictionaryKnows)
{
    const QSet<QString> de = {"das", "ist", "gut", "sehr", "in", "so"};
    const QSet<QString> en = {"this", "is", "good", "very", "in", "so"};
    const WordTest isGerman = [&](const QString& w) { return de.contains(w); };
    const WordTest isEnglish = [&](const QString& w) { return en.contains(w); };
    EXPECT_EQ(GuessLanguage("this is very good in so", isGerman, isEnglish), TextLanguage::English);
    EXPECT_EQ(GuessLanguage("This is very good.", isGerman, isEnglish), TextLanguage::German);  // four words
    EXPECT_EQ(GuessLanguage("this is das ist in so", isGerman, isEnglish), TextLanguage::German);  // a tie
    EXPECT_EQ(GuessLanguage("this is very das in so", isGerman, isEnglish), TextLanguage::English);
    EXPECT_EQ(GuessLanguage("in so in so in so", isGerman, isEnglish), TextLanguage::German);  // both know them
    EXPECT_EQ(GuessLanguage("This is very good, so", isGerman, isEnglish), TextLanguage::English);  // "This" at the start
}

}  // namespace
