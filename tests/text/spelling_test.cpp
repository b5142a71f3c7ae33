// Spelling a word letter by letter and with the spelling alphabet, and finding the word at a
// place of a sentence.
#include "spelling.h"

#include <gtest/gtest.h>

namespace {

struct SpellCase {
    const char* word;
    const char* letters;
    const char* alphabet;
};

class Spell : public ::testing::TestWithParam<SpellCase> {};

TEST_P(Spell, LettersAndAlphabet)
{
    const SpellCase& c = GetParam();
    const QString word = QString::fromUtf8(c.word);
    EXPECT_EQ(SpellWord(word, Spelling::Letters), QString::fromUtf8(c.letters));
    EXPECT_EQ(SpellWord(word, Spelling::Alphabet), QString::fromUtf8(c.alphabet));
}

INSTANTIATE_TEST_SUITE_P(
    , Spell,
    ::testing::Values(
        SpellCase{"Maß", "groß m, a, ß", "groß Martha, Anton, Eszett"},
        SpellCase{"Übermäßig", "groß ü, b, e, r, m, ä, ß, i, g",
                  "groß Übermut, Berta, Emil, Richard, Martha, Ärger, Eszett, Ida, Gustav"},
        SpellCase{"Öl", "groß ö, l", "groß Ökonom, Ludwig"},
        // Digits one by one, in both spellings.
        SpellCase{"B52", "groß b, 5, 2", "groß Berta, 5, 2"},
        SpellCase{"2024", "2, 0, 2, 4", "2, 0, 2, 4"},
        SpellCase{"E-Mail", "groß e, Bindestrich, groß m, a, i, l", "groß Emil, Bindestrich, groß Martha, Anton, Ida, Ludwig"},
        SpellCase{"geht's", "g, e, h, t, Apostroph, s", "Gustav, Emil, Heinrich, Theodor, Apostroph, Samuel"},
        // The capital sharp s is a capital ß.
        SpellCase{"STRAẞE", "groß s, groß t, groß r, groß a, groß ß, groß e",
                  "groß Samuel, groß Theodor, groß Richard, groß Anton, groß Eszett, groß Emil"},
        // Every letter of the alphabet's table.
        SpellCase{"cdfjknopqvwxyz", "c, d, f, j, k, n, o, p, q, v, w, x, y, z",
                  "Cäsar, Dora, Friedrich, Julius, Kaufmann, Nordpol, Otto, Paula, Quelle, Viktor, Wilhelm, Xanthippe, "
                  "Ypsilon, Zacharias"},
        // A letter the alphabet has no word for is said as itself.
        SpellCase{"Café", "groß c, a, f, é", "groß Cäsar, Anton, Friedrich, é"},
        SpellCase{"", "", ""}));

struct WordCase {
    const char* text;
    int offset;
    const char* word;
};

class Word : public ::testing::TestWithParam<WordCase> {};

TEST_P(Word, AtOffset)
{
    const WordCase& c = GetParam();
    EXPECT_EQ(WordAt(QString::fromUtf8(c.text), c.offset), QString::fromUtf8(c.word)) << c.text << " @" << c.offset;
}

INSTANTIATE_TEST_SUITE_P(, Word,
                         ::testing::Values(WordCase{"Nur hier steht das Wort Straßenbahn.", 24, "Straßenbahn"},
                                           WordCase{"Nur hier steht das Wort Straßenbahn.", 27, "Straßenbahn"},  // inside
                                           WordCase{"Nur hier.", 3, "hier"},             // from the blank before
                                           WordCase{"„Größe“, sagte er.", 0, "Größe"},   // quotes passed over
                                           WordCase{"Die E-Mail kam.", 4, "E-Mail"},
                                           WordCase{"So geht's.", 3, "geht's"},
                                           WordCase{"Ende - aus.", 0, "Ende"},           // a dash between words
                                           WordCase{"Am 3. Mai.", 3, "3"},
                                           WordCase{"Schluss.", 7, ""},
                                           WordCase{"", 0, ""}));

}  // namespace
