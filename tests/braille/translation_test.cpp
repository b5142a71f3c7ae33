// Text in German braille: the cells are liblouis's own for each table, and the position arrays
// find each word's cells and each cell's word, also where Kurzschrift contracts.
#include "braille_layout.h"
#include "braille_translation.h"

#include <gtest/gtest.h>

#include <liblouis/liblouis.h>

#include <QString>

#include <vector>

namespace {

// liblouis keeps its tables until freed: freed once the tests are done (the leak check).
class LouisTables : public ::testing::Environment {
public:
    void TearDown() override { lou_free(); }
};
const auto* const kLouisTables = ::testing::AddGlobalTestEnvironment(new LouisTables);

// The dots lou_translateString gives for the text, one byte a cell.
QByteArray louisDots(const QString& text, BrailleTable table)
{
    const QVector<uint> ucs4 = text.toUcs4();
    std::vector<widechar> in(ucs4.begin(), ucs4.end());
    std::vector<widechar> out(in.size() * 8 + 32);
    int inLength = static_cast<int>(in.size());
    int outLength = static_cast<int>(out.size());
    if (!lou_translateString(BrailleTableFile(table), in.data(), &inLength, out.data(), &outLength, nullptr, nullptr,
                             dotsIO))
        return {};
    QByteArray dots;
    for (int i = 0; i < outLength; ++i)
        dots.append(static_cast<char>(out[static_cast<std::size_t>(i)] & 0xFF));
    return dots;
}

struct TextCase {
    const char* text;
    BrailleTable table;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << BrailleTableName(c.table).toStdString() << ": " << c.text; }

class Translation : public ::testing::TestWithParam<TextCase> {};

TEST_P(Translation, CellsAreLiblouisOwn)
{
    const QString text = QString::fromUtf8(GetParam().text);
    const BrailleText braille = TranslateToBraille(text, GetParam().table);
    const QByteArray expected = louisDots(text, GetParam().table);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(braille.cells.toHex(' ').toStdString(), expected.toHex(' ').toStdString());
    EXPECT_EQ(braille.sourceOfCell.size(), braille.cells.size());
    EXPECT_EQ(braille.cellOfSource.size(), text.size());
}

// Every word found by its cells and back: each of its cells routes to its start.
TEST_P(Translation, EveryWordsCellsLeadBackToIt)
{
    const QString text = QString::fromUtf8(GetParam().text);
    const BrailleText braille = TranslateToBraille(text, GetParam().table);
    for (qsizetype start = 0; start < text.size();) {
        while (start < text.size() && text.at(start).isSpace())
            ++start;
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        if (end == start)
            break;
        const CellRange cells = CellsOfText(braille, int(start), int(end - start));
        const std::string word = text.mid(start, end - start).toStdString();
        ASSERT_GT(cells.length, 0) << word;
        for (int c = cells.start; c < cells.end(); ++c)
            EXPECT_EQ(WordOfCell(braille, text, c), start) << word << " cell " << c;
        start = end;
    }
}

INSTANTIATE_TEST_SUITE_P(
    GermanTables, Translation,
    ::testing::Values(
        // Kurzschrift contracts "und", "sch", "ein" and the like: fewer cells than letters.
        TextCase{"Die Schule und das Haus sind schön.", BrailleTable::Kurzschrift},
        TextCase{"Am 12. März 2024 kostet es 114,00 Euro.", BrailleTable::Kurzschrift},
        TextCase{"GROSSE Buchstaben, Straßenbahn und ÄRGER", BrailleTable::Kurzschrift},
        TextCase{"Die Schule und das Haus sind schön.", BrailleTable::Vollschrift},
        TextCase{"Am 12. März 2024 kostet es 114,00 Euro.", BrailleTable::Computerbraille},
        // A character outside the BMP is two UTF-16 units but one character for liblouis.
        TextCase{"Das Zeichen \U0001D504 steht vor dem Wort Ende.", BrailleTable::Kurzschrift}));

TEST(TranslationEdges, EmptyTextHasNoCells)
{
    const BrailleText braille = TranslateToBraille(QString(), BrailleTable::Kurzschrift);
    EXPECT_TRUE(braille.cells.isEmpty());
    EXPECT_TRUE(braille.cellOfSource.isEmpty());
}

// A text much longer than its first output guess (numbers and capitals lengthen) is whole.
TEST(TranslationEdges, LengtheningTextIsWhole)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("ABC 1234567 ");
    const BrailleText braille = TranslateToBraille(text, BrailleTable::Kurzschrift);
    EXPECT_EQ(braille.cells, louisDots(text, BrailleTable::Kurzschrift));
    EXPECT_GT(braille.cells.size(), text.size());
}

// In Kurzschrift a contraction's one cell stands for several letters: the word's cells are
// fewer than its letters and still route to it.
TEST(TranslationEdges, ContractedWordRoutesExactly)
{
    const QString text = QStringLiteral("Hund und Katze");
    const BrailleText braille = TranslateToBraille(text, BrailleTable::Kurzschrift);
    const int und = int(text.indexOf(QStringLiteral(" und ")) + 1);
    const CellRange cells = CellsOfText(braille, und, 3);
    EXPECT_LT(cells.length, 3);
    EXPECT_EQ(WordOfCell(braille, text, cells.start), und);
    EXPECT_EQ(WordOfCell(braille, text, cells.end()), -1);  // the blank after it
    EXPECT_EQ(WordOfCell(braille, text, cells.end() + 1), und + 4);
}

// A word heard without the mark after it ("Brief" of "Brief,"): its cells end before the comma's.
TEST(TranslationEdges, WordCellsLeaveTheFollowingMarkOut)
{
    const QString text = QStringLiteral("Brief, Hund.");
    const BrailleText braille = TranslateToBraille(text, BrailleTable::Kurzschrift);
    const CellRange brief = CellsOfText(braille, 0, 5);
    ASSERT_GT(brief.length, 0);
    EXPECT_EQ(brief.start, 0);
    EXPECT_EQ(brief.end(), braille.cellOfSource.at(5));
}

}  // namespace
