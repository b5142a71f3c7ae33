// What a letter head's words say: dates as printed and what stands before them, salutations
// against closings, postcodes, and the sender's name in a return line, parted or not.
#include "worker/letter_words.h"

#include <gtest/gtest.h>

using namespace nsocr::worker::letter;

TEST(LetterWords, DatesAndWhatStandsBeforeThem)
{
    const struct {
        const char* text;
        DateKind kind;
        const char* date;
    } cases[] = {
        {"12.03.2026", DateKind::Bare, "12.03.2026"},
        {"12.3.26", DateKind::Bare, "12.3.26"},
        {"12. 03. 2026", DateKind::Bare, "12. 03. 2026"},
        {"2026-03-12", DateKind::Bare, "2026-03-12"},
        {"12. März 2026", DateKind::Bare, "12. März 2026"},
        {"12. MÄRZ 2026", DateKind::Bare, "12. MÄRZ 2026"},
        {"3.Mai 2026", DateKind::Bare, "3.Mai 2026"},
        {"3. Okt. 2026", DateKind::Bare, "3. Okt. 2026"},
        {"Datum: 12.03.2026", DateKind::Labelled, "12.03.2026"},
        {"Rechnungsdatum 05.03.2026", DateKind::Labelled, "05.03.2026"},
        {"Berlin, den 3. Mai 2026", DateKind::Placed, "3. Mai 2026"},
        {"Bad Homburg v. d. Höhe, 3. Mai 2026", DateKind::Placed, "3. Mai 2026"},
        {"den 03.05.2026.", DateKind::Placed, "03.05.2026"},
        {"Ihre Nachricht vom 01.03.2026", DateKind::Other, "01.03.2026"},
        {"Ihr Antrag vom 2. Februar 2026 und", DateKind::Other, "2. Februar 2026"},
        // not dates: no year, impossible day or month, a year out of range, a price
        {"Termin am 12. Mai", DateKind::None, ""},
        {"32.03.2026", DateKind::None, ""},
        {"12.13.2026", DateKind::None, ""},
        {"12.03.1850", DateKind::None, ""},
        {"Summe 12.030,50", DateKind::None, ""},
        {"", DateKind::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DateLine d = dateLine(c.text);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.date, c.date);
    }
}

TEST(LetterWords, SalutationsAgainstClosingsAndText)
{
    const struct {
        const char* text;
        bool salutation;
    } cases[] = {
        {"Sehr geehrte Damen und Herren,", true},
        {"Sehr geehrter Herr Dr. Muster", true},
        {"sehr geehrte Frau Muster,", true},
        {"Liebe Anna,", true},
        {"Lieber Paul,", true},
        {"Hallo Frau Muster,", true},
        {"Guten Tag Herr Beispiel,", true},
        {"Moin Jan,", true},
        {"Liebe Grüße", false},
        {"Sehr", false},
        {"Sehr gut, dass Sie fragen.", false},
        {"Mit freundlichen Grüßen", false},
        {"Guten Appetit", false},
        {"Hallenbad Musterstadt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSalutation(c.text), c.salutation) << c.text;
}

TEST(LetterWords, PostcodesStartTheirLine)
{
    EXPECT_TRUE(startsWithPostcode("12345 Musterstadt"));
    EXPECT_TRUE(startsWithPostcode("D-12345 Musterstadt"));
    EXPECT_TRUE(startsWithPostcode("A-1010 Wien"));
    EXPECT_TRUE(startsWithPostcode("CH-8001 Zürich"));
    EXPECT_FALSE(startsWithPostcode("Postfach 12 34"));
    EXPECT_FALSE(startsWithPostcode("123456 Teile"));
    EXPECT_FALSE(startsWithPostcode("12345"));
    EXPECT_FALSE(startsWithPostcode("12345 67890"));
    EXPECT_FALSE(startsWithPostcode("Musterstraße 5, 12345 Musterstadt"));
}

TEST(LetterWords, SenderInAReturnLine)
{
    const struct {
        const char* line;
        const char* sender;
    } cases[] = {
        {"Stadtwerke Musterstadt GmbH · Postfach 12 34 · 12345 Musterstadt", "Stadtwerke Musterstadt GmbH"},
        {"Wohngeldstelle | Rathausplatz 1 | 12345 Musterstadt", "Wohngeldstelle"},
        {"Elektro Weber - Werkstraße 4 - 12345 Musterstadt", "Elektro Weber"},
        {"Finanzamt Musterstadt, Steuerstr. 1, 12345 Musterstadt", "Finanzamt Musterstadt"},
        {"Abs.: Erika Muster · Lindenweg 5 · 54321 Beispielstadt", "Erika Muster"},
        // recognition dropped the separators
        {"Stadtwerke Musterstadt GmbH Postfach 12 34 12345 Musterstadt", "Stadtwerke Musterstadt GmbH"},
        {"Erika Muster Lindenweg 5 54321 Beispielstadt", "Erika Muster"},
        {"Max Beispiel Unter den Linden 5 10117 Berlin", "Max Beispiel"},
        {"Max Beispiel Am Markt 3 10115 Berlin", "Max Beispiel"},
        {"Firma Beispiel 12345 Musterstadt", "Firma Beispiel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(senderInReturnLine(c.line), c.sender) << c.line;
    // a company's name with commas is one part
    EXPECT_EQ(returnParts("Müller, Meier, Schulze GbR", false).size(), 1u);
}
