// The blocks that are not paragraphs: tables read row by row under their headers (also a table
// going on over a page break), a letter's head, a figure; and how each is printed.
#include "Document.h"
#include "block_forms.h"
#include "table_cursor.h"

#include <gtest/gtest.h>

namespace {

const int kTable = int(BlockKind::Table);
const int kLetter = int(BlockKind::Letter);
const int kFigure = int(BlockKind::Figure);

QString Rows(std::initializer_list<const char*> rows)
{
    QStringList out;
    for (const char* row : rows)
        out << QString::fromUtf8(row);
    return out.join(QStringLiteral("\r\n"));
}

const QString kHeader = QStringLiteral("Leistung\tZeitraum\tBetrag");

TEST(BlockForms, ATableIsReadRowByRowUnderItsHeaders)
{
    Document document;
    document.reset(QStringLiteral("t"));
    int added = 0;
    document.addPage(1, {QStringLiteral("Ihre Rechnung."), Rows({"Leistung\tZeitraum\tBetrag", "Grundpreis\t\t114,00 €",
                                                                  "Arbeitspreis\tJan. – Dez.\t€ 512,30"})},
                     added, {}, {0, kTable});
    ASSERT_EQ(added, 2);
    const DocumentBlock& table = document.block(1);
    EXPECT_EQ(table.text, QStringLiteral("Tabelle mit 3 Spalten und 3 Zeilen. Zeile 1: Leistung, Zeitraum, Betrag. "
                                         "Zeile 2: Leistung: Grundpreis, Betrag: 114,00 Euro. "
                                         "Zeile 3: Leistung: Arbeitspreis, Zeitraum: Jan. – Dez., Betrag: 512,30 Euro. "
                                         "Ende der Tabelle."));
    // One sentence a row, whatever full stops the cells hold.
    EXPECT_EQ(table.sentences.size(), 5);
    EXPECT_EQ(table.sentenceRows, (QVector<int>{-1, 0, 1, 2, -1}));
    EXPECT_EQ(table.text.mid(table.sentences.at(3).start, table.sentences.at(3).length),
              QStringLiteral("Zeile 3: Leistung: Arbeitspreis, Zeitraum: Jan. – Dez., Betrag: 512,30 Euro."));
    EXPECT_EQ(document.printedTexts().at(1),
              QStringLiteral("Leistung\tZeitraum\tBetrag\nGrundpreis\t\t114,00 €\nArbeitspreis\tJan. – Dez.\t€ 512,30"));
    EXPECT_EQ(SpokenCell(table.cells, 1, 1), QStringLiteral("Zeitraum: leer"));
}

// A table whose next page begins with its header again is one table: rows numbered on, one
// opening and one closing sentence, whichever page is recognised first.
TEST(BlockForms, ATableGoesOnOverAPageBreakInWhateverOrderItsPagesCome)
{
    const QString first = Rows({"Leistung\tZeitraum\tBetrag", "A\t1\t2", "B\t3\t4"});
    const QString second = Rows({"Leistung\tZeitraum\tBetrag", "C\t5\t6"});
    const QString expectedFirst = QStringLiteral(
        "Tabelle mit 3 Spalten und 4 Zeilen. Zeile 1: Leistung, Zeitraum, Betrag. "
        "Zeile 2: Leistung: A, Zeitraum: 1, Betrag: 2. Zeile 3: Leistung: B, Zeitraum: 3, Betrag: 4.");
    const QString expectedSecond = QStringLiteral("Zeile 4: Leistung: C, Zeitraum: 5, Betrag: 6. Ende der Tabelle.");
    for (const bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder);
        Document document;
        document.reset(QStringLiteral("t"));
        document.setPendingPages(2);
        int added = 0;
        const auto page1 = [&] { document.addPage(1, {QStringLiteral("Seite eins."), first}, added, {}, {0, kTable}); };
        const auto page2 = [&] { document.addPage(2, {second, QStringLiteral("Danach.")}, added, {}, {kTable, 0}); };
        if (inOrder) {
            page1();
            EXPECT_FALSE(document.changedOthers());
            page2();
        } else {
            page2();
            page1();
        }
        EXPECT_TRUE(document.changedOthers());  // the part there before is read anew
        ASSERT_EQ(document.blockCount(), 4);
        EXPECT_EQ(document.block(1).text, expectedFirst);
        EXPECT_EQ(document.block(2).text, expectedSecond);
        EXPECT_EQ(document.block(2).tableStart, 1);
        EXPECT_EQ(document.block(2).sentenceRows, (QVector<int>{1, -1}));
    }
}

TEST(BlockForms, TablesWithOtherHeadersOrNotRightAfterEachOtherStaySeparate)
{
    Document document;
    document.reset(QStringLiteral("t"));
    int added = 0;
    document.addPage(1, {Rows({"A\tB", "1\t2"})}, added, {}, {kTable});
    document.addPage(2, {Rows({"C\tD", "3\t4"})}, added, {}, {kTable});
    document.addPage(3, {QStringLiteral("Text."), Rows({"C\tD", "5\t6"})}, added, {}, {0, kTable});
    for (int i : {0, 1, 3})
        EXPECT_TRUE(document.block(i).text.startsWith(QStringLiteral("Tabelle mit 2 Spalten und 2 Zeilen."))) << i;
}

TEST(BlockForms, ALettersHeadSaysWhoWroteWhenAndAbout)
{
    struct Case {
        const char* fields;
        const char* spoken;
        const char* about;
    };
    const Case cases[] = {
        {"Stadtwerke Musterstadt GmbH\tFrau\nMarianne Köhler\nLindenstraße 27\n12345 Musterstadt\t12. März 2026\t"
         "Jahresabrechnung 2025\tStadtwerke Musterstadt GmbH · Postfach 12 34\nFrau\nMarianne Köhler",
         "Brief von Stadtwerke Musterstadt GmbH, vom 12. März 2026. Betreff: Jahresabrechnung 2025.",
         "Brief von Stadtwerke Musterstadt GmbH, vom 12. März 2026. An Frau, Marianne Köhler, Lindenstraße 27, "
         "12345 Musterstadt. Betreff: Jahresabrechnung 2025."},
        {"Hans Meier\t\t03.05.2026\t\tHans Meier", "Brief von Hans Meier, vom 03.05.2026.",
         "Brief von Hans Meier, vom 03.05.2026."},
        {"\t\t03.05.2026\tIhre Anfrage.\t", "Brief vom 03.05.2026. Betreff: Ihre Anfrage.",
         "Brief vom 03.05.2026. Betreff: Ihre Anfrage."},
    };
    for (const Case& c : cases) {
        const LetterHead head = LetterHeadOf(QString::fromUtf8(c.fields));
        EXPECT_EQ(SpokenLetter(head).text, QString::fromUtf8(c.spoken));
        EXPECT_EQ(LetterAbout(head), QString::fromUtf8(c.about));
    }
    Document document;
    document.reset(QStringLiteral("t"));
    int added = 0;
    document.addPage(1, {QString::fromUtf8(cases[0].fields), QStringLiteral("Sehr geehrte Frau Köhler,")}, added, {},
                     {kLetter});
    EXPECT_EQ(document.block(0).sentences.size(), 2);
    EXPECT_EQ(document.printedTexts().at(0),
              QStringLiteral("Stadtwerke Musterstadt GmbH · Postfach 12 34\nFrau\nMarianne Köhler"));
}

TEST(BlockForms, AFigureIsSaidOnceAndIsNoRunningHead)
{
    Document document;
    document.reset(QStringLiteral("t"));
    int added = 0;
    for (int page = 1; page <= 3; ++page)
        document.addPage(page, {QString(), QStringLiteral("Text der Seite %1.").arg(page)}, added, {}, {kFigure, 0});
    document.findRunningHeads();
    ASSERT_EQ(document.blockCount(), 6);
    EXPECT_EQ(document.block(0).text, QStringLiteral("Abbildung."));
    EXPECT_FALSE(document.block(0).runningHead);
    EXPECT_EQ(document.textBlocks().size(), 6);
}

TEST(BlockForms, HeadingsAreFoundForwardAndBack)
{
    Document document;
    document.reset(QStringLiteral("t"));
    int added = 0;
    document.addPage(1, {QStringLiteral("Titel"), QStringLiteral("Text."), QStringLiteral("Teil"), QStringLiteral("Mehr.")},
                     added, {1, 0, 2, 0});
    EXPECT_EQ(document.nextHeading(-1), 0);
    EXPECT_EQ(document.nextHeading(0), 2);
    EXPECT_EQ(document.nextHeading(2), -1);
    EXPECT_EQ(document.previousHeading(3), 2);
    EXPECT_EQ(document.previousHeading(2), 0);
    EXPECT_EQ(document.previousHeading(0), -1);
}

}  // namespace

namespace {

// A table found without a header row comes with an empty first row: its rows are counted from
// the first that holds cells, each cell said alone; it never goes on into the next page's table.
TEST(BlockForms, ATableWithoutHeaderCountsItsRowsFromItsFirst)
{
    Document document;
    document.reset(QStringLiteral("t"));
    int added = 0;
    const QString headerless = QStringLiteral("\t\r\nMiete\t500,00\r\nStrom\t80,00");
    document.addPage(1, {headerless}, added, {}, {kTable});
    document.addPage(2, {headerless}, added, {}, {kTable});
    for (int b : {0, 1}) {
        EXPECT_EQ(document.block(b).text,
                  QStringLiteral("Tabelle mit 2 Spalten und 2 Zeilen. Zeile 1: Miete, 500,00. Zeile 2: Strom, 80,00. "
                                 "Ende der Tabelle."));
        EXPECT_EQ(TableRowCount(document, b), 2);
    }
    const std::optional<TableCell> opening = CellAt(document, {0, 0}, std::nullopt);
    ASSERT_TRUE(opening);
    EXPECT_EQ(TableRowNumber(document, *opening), 1);
    EXPECT_FALSE(MovedCell(document, *opening, CellMove::Up));
}

}  // namespace
