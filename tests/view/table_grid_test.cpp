// A table in the reading view: a grid of aligned columns under its header, and the reader's
// sentences and words found on the row and in the cell they read.
#include "ReadingView.h"
#include "table_grid.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

const int kTable = int(BlockKind::Table);
const QString kSeparator(QChar::LineSeparator);

QString Rows(std::initializer_list<const char*> rows)
{
    QStringList out;
    for (const char* row : rows)
        out << QString::fromUtf8(row);
    return out.join(QStringLiteral("\n"));
}

// A document of the given pages, each one table block.
Document Tables(const QStringList& pages)
{
    Document document;
    document.reset(QStringLiteral("t"));
    document.setPendingPages(static_cast<int>(pages.size()));
    int added = 0;
    for (int p = 0; p < pages.size(); ++p)
        document.addPage(p + 1, {pages.at(p)}, added, {}, {kTable});
    return document;
}

// What of the shown text the read characters [start, start + length) stand for.
QString ShownOf(const ShownBlock& shown, int start, int length)
{
    const auto range = ShownRange(shown.spans, start, length);
    return range ? shown.text.mid(range->first, range->second) : QStringLiteral("<nichts>");
}

QString ShownOfWord(const DocumentBlock& block, const ShownBlock& shown, const QString& word, int from = 0)
{
    const auto at = block.text.indexOf(word, from);
    EXPECT_GE(at, 0) << word.toStdString();
    return ShownOf(shown, static_cast<int>(at), static_cast<int>(word.size()));
}

const QString kBill = Rows({"Leistung\tZeitraum\tBetrag", "Grundpreis\t\t114,00 €", "Arbeitspreis\tJan. – Dez.\t€ 512,30"});

TEST(TableGrid, ATableIsShownInAlignedColumnsUnderItsRuledHeader)
{
    const Document document = Tables({kBill});
    const ShownBlock grid = TableGrid(document.block(0));
    EXPECT_TRUE(grid.grid);
    EXPECT_EQ(grid.text.split(kSeparator),
              (QStringList{QStringLiteral("Tabelle mit 3 Spalten und 3 Zeilen."),
                           QStringLiteral("Leistung     │ Zeitraum    │ Betrag"),
                           QStringLiteral("─────────────┼─────────────┼─────────"),
                           QStringLiteral("Grundpreis   │             │ 114,00 €"),
                           QStringLiteral("Arbeitspreis │ Jan. – Dez. │ € 512,30"),
                           QStringLiteral("Ende der Tabelle.")}));
}

TEST(TableGrid, TheReadersPlacesAreFoundOnTheRowAndInTheCellTheyRead)
{
    const Document document = Tables({kBill});
    const DocumentBlock& table = document.block(0);
    const ShownBlock grid = TableGrid(table);
    const auto sentence = [&](int i) {
        return ShownOf(grid, static_cast<int>(table.sentences.at(i).start), static_cast<int>(table.sentences.at(i).length));
    };
    EXPECT_EQ(sentence(0), QStringLiteral("Tabelle mit 3 Spalten und 3 Zeilen."));
    EXPECT_EQ(sentence(2), QStringLiteral("Grundpreis   │             │ 114,00 €"));
    EXPECT_EQ(sentence(4), QStringLiteral("Ende der Tabelle."));
    const int row3 = static_cast<int>(table.sentences.at(3).start);
    const struct {
        const char* word;
        int from;
        const char* shown;
    } words[] = {
        {"Grundpreis", 0, "Grundpreis"},        // a cell read as printed: its own characters
        {"preis", row3, "preis"},               // a word's part within a cell
        {"Tabelle", 0, "Tabelle"},              // the table's size, as read
        {"512,30", row3, "€ 512,30"},           // a cell read otherwise than printed: the whole cell
        {"Zeitraum", row3, "Zeitraum"},         // a header named in a row: the header's cell
        {"Zeile", row3, "<nichts>"},            // the row's number is nowhere in the grid
        {"Dez.,", row3, "Dez."},                // a word with the comma the reading puts after a cell
    };
    for (const auto& w : words)
        EXPECT_EQ(ShownOfWord(table, grid, QString::fromUtf8(w.word), w.from), QString::fromUtf8(w.shown)) << w.word;
}

TEST(TableGrid, APartOnTheNextPageShowsItsRepeatedHeaderAndATableWithoutHeaderNone)
{
    const Document document = Tables({Rows({"Datum\tBetrag", "1.3.\t5,00"}), Rows({"Datum\tBetrag", "2.3.\t7,50"})});
    ASSERT_EQ(document.blockCount(), 2);
    const DocumentBlock& part = document.block(1);
    const ShownBlock second = TableGrid(part);
    EXPECT_EQ(second.text.split(kSeparator),
              (QStringList{QStringLiteral("Datum │ Betrag"), QStringLiteral("──────┼───────"), QStringLiteral("2.3.  │ 7,50"),
                           QStringLiteral("Ende der Tabelle.")}));
    EXPECT_EQ(ShownOf(second, static_cast<int>(part.sentences.at(0).start), static_cast<int>(part.sentences.at(0).length)),
              QStringLiteral("2.3.  │ 7,50"));

    const Document plain = Tables({Rows({"", "Miete\t500,00", "Strom\t80,00"})});
    EXPECT_EQ(TableGrid(plain.block(0)).text.split(kSeparator),
              (QStringList{QStringLiteral("Tabelle mit 2 Spalten und 2 Zeilen."), QStringLiteral("Miete │ 500,00"),
                           QStringLiteral("Strom │ 80,00"), QStringLiteral("Ende der Tabelle.")}));
}

// In the view: the row being read is highlighted as its line of the grid, in letters of one width.
TEST(TableGrid, TheViewHighlightsTheRowBeingReadInTheGrid)
{
    const Document document = Tables({kBill});
    const DocumentBlock& table = document.block(0);
    ReadingView view;
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setShownPages({ShownBlock(QStringLiteral("Ihre Rechnung.")), TableGrid(table)}, {1, 1});
    const SentenceSpan row = table.sentences.at(3);
    view.showSentence(1, static_cast<int>(row.start), static_cast<int>(row.length));
    const QTextCursor shown = view.textCursor();
    QTextCursor line = view.rangeCursor(1, static_cast<int>(row.start), static_cast<int>(row.length));
    EXPECT_EQ(line.selectedText(), QStringLiteral("Arbeitspreis │ Jan. – Dez. │ € 512,30"));
    EXPECT_EQ(shown.position(), line.selectionStart());
    EXPECT_TRUE(QFontInfo(line.charFormat().font()).fixedPitch());
    EXPECT_FALSE(QFontInfo(view.rangeCursor(0, 0, 4).charFormat().font()).fixedPitch());
    const QString before = view.extraSelections().value(0).cursor.selectedText();
    EXPECT_EQ(before, line.selectedText());
    // The words of the row's number leave the row's highlight alone.
    view.showWord(1, static_cast<int>(row.start), 5);
    EXPECT_EQ(view.extraSelections().size(), 1);
}

}  // namespace
