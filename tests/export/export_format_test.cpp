// The names of exported files and the layout of the text file.
#include "export_name.h"
#include "export_text.h"
#include "test_env.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kWhen(QDate(2026, 12, 13), QTime(10, 14, 59));

struct NameCase {
    const char* label;
    QStringList blocks;
    QString expected;
};

}  // namespace

TEST(ExportName, DateTimeAndTheFirstWordsWithoutWhatFileSystemsRefuse)
{
    const NameCase cases[] = {
        {"letterhead", {"Stadtwerke Nordheim GmbH", "Hauptstraße 12"}, "2026-12-13 10-14 Stadtwerke Nordheim GmbH"},
        {"five words at most", {"Sehr geehrte Frau Müller, wir freuen uns"}, "2026-12-13 10-14 Sehr geehrte Frau Müller, wir"},
        {"refused characters", {"Rechnung 3/2026: <Mahnung>? \"Kopie\" a|b c*d e\\f"},
         "2026-12-13 10-14 Rechnung 3 2026 Mahnung Kopie"},
        {"control characters and tabs", {"Zeile\teins\x01zwei\ndrei"}, "2026-12-13 10-14 Zeile eins zwei drei"},
        {"dots and spaces at the ends", {"...Anlage.  "}, "2026-12-13 10-14 Anlage"},
        {"nothing usable", {" ?* / "}, "2026-12-13 10-14"},
        {"no blocks", {}, "2026-12-13 10-14"},
        {"forty characters, cut between words",
         {"Donaudampfschifffahrtsgesellschaft Kapitänsmütze Band"}, "2026-12-13 10-14 Donaudampfschifffahrtsgesellschaft"},
        {"one word longer than forty characters", {"Rindfleischetikettierungsüberwachungsaufgabenübertragungsgesetz"},
         "2026-12-13 10-14 Rindfleischetikettierungsüberwachungsauf"},
        {"a word cut before a dot", {"Bestellung.......................................x"},
         "2026-12-13 10-14 Bestellung"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(ExportBaseName(kWhen, c.blocks), c.expected) << c.label;
}

TEST(ExportName, NumberedNamesLeaveTheFirstUnchanged)
{
    EXPECT_EQ(NumberedName("Brief", 1), "Brief");
    EXPECT_EQ(NumberedName("Brief", 2), "Brief (2)");
    EXPECT_EQ(NumberedName("Brief", 12), "Brief (12)");
}

namespace {

struct TextCase {
    const char* label;
    QStringList blocks;
    QVector<int> pages;
    QString expected;
};

}  // namespace

TEST(ExportText, ParagraphsEmptyLinesAndFormFeedsBetweenPages)
{
    const TextCase cases[] = {
        {"nothing", {}, {}, ""},
        {"one block", {"Guten Tag."}, {1}, "Guten Tag.\n"},
        {"blocks of one page", {"Eins.", "Zwei.", "Drei."}, {1, 1, 1}, "Eins.\n\nZwei.\n\nDrei.\n"},
        {"a page break", {"Eins.", "Zwei.", "Drei."}, {1, 1, 2}, "Eins.\n\nZwei.\n\f\nDrei.\n"},
        {"a page without text keeps its place", {"Eins.", "Drei."}, {1, 3}, "Eins.\n\f\f\nDrei.\n"},
        {"pages missing count as page 1", {"Eins.", "Zwei."}, {}, "Eins.\n\nZwei.\n"},
        {"text kept as read", {"Straße, Größe: 5 € ß"}, {1}, "Straße, Größe: 5 € ß\n"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(ExportText(c.blocks, c.pages), c.expected) << c.label;
}
