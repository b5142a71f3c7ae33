// A letter's head from where its parts stand: letters laid out as DIN 5008 forms A and B and
// loosely after them, the same letters as recognition gives them (pixels, skewed, lines parted
// and merged), and pages that are not a letter's first page.
#include "letter_fixture.h"
#include "worker/letter_head.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace nsocr::worker;
using namespace nsocr::test;

namespace {

const std::string kBody1 = "wir danken Ihnen für Ihr Schreiben und teilen Ihnen mit, dass wir die Angelegenheit";
const std::string kBody2 = "geprüft haben. Die Unterlagen liegen uns vollständig vor und werden bearbeitet.";
const std::string kBody3 = "Bitte wenden Sie sich bei Fragen an unseren Kundenservice unter der Nummer oben.";

void addBody(Letter& l, double top)
{
    l.text(kBody1, 25, top);
    l.text(kBody2, 25, top + 4.5);
    l.text(kBody3, 25, top + 9);
    l.text("Mit freundlichen Grüßen", 25, top + 18);
    l.text("Lena Schmidt", 25, top + 32);
}

// Form B, a company's letterhead, a return line, an information block with "Datum: ..." (at
// `infoLeft` mm: DIN's 125, or reaching into the page's left half).
Letter formB(double infoLeft = 125)
{
    Letter l;
    l.text("Stadtwerke Musterstadt GmbH", 25, 15, 16, true);
    l.text("Hafenstraße 10 · 12345 Musterstadt · www.stadtwerke-musterstadt.de", 25, 23, 8);
    l.text("Stadtwerke Musterstadt GmbH · Postfach 12 34 · 12345 Musterstadt", 25, 50, 7);
    l.text("Frau", 25, 63);
    l.text("Erika Mustermann", 25, 67.5);
    l.text("Lindenweg 5", 25, 72);
    l.text("54321 Beispielstadt", 25, 76.5);
    l.text("Ihr Zeichen: EM-2026", infoLeft, 50, 9);
    l.text("Unser Zeichen: KS/4711", infoLeft, 54, 9);
    l.text("Telefon: 0800 123456", infoLeft, 58, 9);
    l.text("Datum: 12.03.2026", infoLeft, 62, 9);
    l.text("Ihre Jahresabrechnung 2025", 25, 103.4, 11, true);
    l.text("Sehr geehrte Frau Mustermann,", 25, 115);
    addBody(l, 124);
    return l;
}

const Expected kFormB{
    "Stadtwerke Musterstadt GmbH",
    {"Frau", "Erika Mustermann", "Lindenweg 5", "54321 Beispielstadt"},
    "12.03.2026",
    "Ihre Jahresabrechnung 2025",
    {"Stadtwerke Musterstadt GmbH", "Hafenstraße 10 · 12345 Musterstadt · www.stadtwerke-musterstadt.de",
     "Stadtwerke Musterstadt GmbH · Postfach 12 34 · 12345 Musterstadt", "Frau", "Erika Mustermann", "Lindenweg 5",
     "54321 Beispielstadt", "Ihr Zeichen: EM-2026", "Unser Zeichen: KS/4711", "Telefon: 0800 123456",
     "Datum: 12.03.2026", "Ihre Jahresabrechnung 2025"}};

// Form A: a return line parted by commas, a note above the address, the date alone at the
// right above a labelled subject.
Letter formA()
{
    Letter l;
    l.text("Finanzamt Musterstadt, Steuerstr. 1, 12345 Musterstadt", 25, 31, 7);
    l.text("Einschreiben", 25, 36);
    l.text("Herrn", 25, 45);
    l.text("Paul Beispiel", 25, 49.5);
    l.text("Gartenweg 12", 25, 54);
    l.text("80331 München", 25, 58.5);
    l.right("12. März 2026", 190, 90);
    l.text("Betreff: Einkommensteuer 2025", 25, 98.5);
    l.text("Guten Tag Herr Beispiel,", 25, 110);
    addBody(l, 119);
    return l;
}

const Expected kFormA{
    "Finanzamt Musterstadt",
    {"Einschreiben", "Herrn", "Paul Beispiel", "Gartenweg 12", "80331 München"},
    "12. März 2026",
    "Einkommensteuer 2025",
    {"Finanzamt Musterstadt, Steuerstr. 1, 12345 Musterstadt", "Einschreiben", "Herrn", "Paul Beispiel",
     "Gartenweg 12", "80331 München", "12. März 2026", "Betreff: Einkommensteuer 2025"}};

// A reference line: labels in small print above their values, the letter's date under
// "Datum", others under "Ihre Nachricht vom" and "Lieferung am"; no return line, the sender in
// large print.
Letter referenceLine()
{
    Letter l;
    l.text("Kanzlei Beispiel & Partner", 25, 14, 18, true);
    l.text("Rechtsanwälte", 25, 23, 9);
    l.text("Herrn", 25, 50);
    l.text("Jan Muster", 25, 54.5);
    l.text("Bahnhofstraße 7", 25, 59);
    l.text("01067 Dresden", 25, 63.5);
    l.text("Ihr Zeichen, Ihre Nachricht vom", 25, 97, 7);
    l.text("Unser Zeichen", 85, 97, 7);
    l.text("Lieferung am", 125, 97, 7);
    l.text("Datum", 165, 97, 7);
    l.text("JM 01.03.2026", 25, 100.5, 10);
    l.text("B-17/26", 85, 100.5, 10);
    l.text("28.02.2026", 125, 100.5, 10);
    l.text("12.03.2026", 165, 100.5, 10);
    l.text("Mietsache Lindenweg 5", 25, 110, 11, true);
    l.text("Sehr geehrter Herr Muster,", 25, 120);
    addBody(l, 129);
    return l;
}

const Expected kReferenceLine{
    "Kanzlei Beispiel & Partner",
    {"Herrn", "Jan Muster", "Bahnhofstraße 7", "01067 Dresden"},
    "12.03.2026",
    "Mietsache Lindenweg 5",
    {"Kanzlei Beispiel & Partner", "Rechtsanwälte", "Herrn", "Jan Muster", "Bahnhofstraße 7", "01067 Dresden",
     "Ihr Zeichen, Ihre Nachricht vom", "Unser Zeichen", "Lieferung am", "Datum", "JM 01.03.2026", "B-17/26",
     "28.02.2026", "12.03.2026", "Mietsache Lindenweg 5"}};

// A private letter: the sender's block at the top right, no return line, the date after the
// place, a bold subject.
Letter privateTopRight()
{
    Letter l;
    l.text("Erika Mustermann", 125, 20);
    l.text("Lindenweg 5", 125, 24.5);
    l.text("54321 Beispielstadt", 125, 29);
    l.text("Telefon 0171 2345678", 125, 33.5);
    l.text("Stadtwerke Musterstadt GmbH", 25, 50);
    l.text("Kundenservice", 25, 54.5);
    l.text("Postfach 12 34", 25, 59);
    l.text("12345 Musterstadt", 25, 63.5);
    l.right("Beispielstadt, den 3. Mai 2026", 190, 90);
    l.text("Kündigung meines Stromvertrags", 25, 100, 11, true);
    l.text("Sehr geehrte Damen und Herren,", 25, 110);
    addBody(l, 119);
    return l;
}

const Expected kPrivateTopRight{
    "Erika Mustermann",
    {"Stadtwerke Musterstadt GmbH", "Kundenservice", "Postfach 12 34", "12345 Musterstadt"},
    "3. Mai 2026",
    "Kündigung meines Stromvertrags",
    {"Erika Mustermann", "Lindenweg 5", "54321 Beispielstadt", "Telefon 0171 2345678", "Stadtwerke Musterstadt GmbH",
     "Kundenservice", "Postfach 12 34", "12345 Musterstadt", "Beispielstadt, den 3. Mai 2026",
     "Kündigung meines Stromvertrags"}};

// A private letter without a subject: the sender's block at the top left (an address too, but
// not at the address field's place), the date after the place, a salutation by first name.
Letter noSubject()
{
    Letter l;
    l.text("Max Beispiel", 25, 20);
    l.text("Am Markt 3", 25, 24.5);
    l.text("10115 Berlin", 25, 29);
    l.text("Herrn", 25, 50);
    l.text("Paul Schmidt", 25, 54.5);
    l.text("Gartenweg 12", 25, 59);
    l.text("80331 München", 25, 63.5);
    l.right("Berlin, 3. Mai 2026", 190, 85);
    l.text("Lieber Paul,", 25, 100);
    addBody(l, 109);
    return l;
}

const Expected kNoSubject{
    "Max Beispiel",
    {"Herrn", "Paul Schmidt", "Gartenweg 12", "80331 München"},
    "3. Mai 2026",
    "",
    {"Max Beispiel", "Am Markt 3", "10115 Berlin", "Herrn", "Paul Schmidt", "Gartenweg 12", "80331 München",
     "Berlin, 3. Mai 2026"}};

// A subject of two lines, a date in its text that is not the letter's, "Hallo".
Letter twoLineSubject()
{
    Letter l;
    l.text("Wohngeldstelle Musterstadt | Rathausplatz 1 | 12345 Musterstadt", 25, 50, 7);
    l.text("Frau", 25, 63);
    l.text("Anna Muster", 25, 67.5);
    l.text("Lindenweg 5", 25, 72);
    l.text("54321 Beispielstadt", 25, 76.5);
    l.text("Datum 20.02.2026", 125, 63, 9);
    l.text("Ihr Antrag auf Wohngeld vom 2. Februar 2026", 25, 103.4, 11, true);
    l.text("und Nachweis der Einkünfte für 2025", 25, 108, 11, true);
    l.text("Hallo Frau Muster,", 25, 118);
    addBody(l, 127);
    return l;
}

const Expected kTwoLineSubject{
    "Wohngeldstelle Musterstadt",
    {"Frau", "Anna Muster", "Lindenweg 5", "54321 Beispielstadt"},
    "20.02.2026",
    "Ihr Antrag auf Wohngeld vom 2. Februar 2026 und Nachweis der Einkünfte für 2025",
    {"Wohngeldstelle Musterstadt | Rathausplatz 1 | 12345 Musterstadt", "Frau", "Anna Muster", "Lindenweg 5",
     "54321 Beispielstadt", "Datum 20.02.2026", "Ihr Antrag auf Wohngeld vom 2. Februar 2026",
     "und Nachweis der Einkünfte für 2025"}};

// An invoice: no salutation, the head ends with its subject; the table below is not the head.
Letter invoice()
{
    Letter l;
    l.text("Elektro Weber · Werkstraße 4 · 12345 Musterstadt", 25, 50, 7);
    l.text("Familie Neumann", 25, 63);
    l.text("Birkenallee 9", 25, 67.5);
    l.text("12347 Musterstadt", 25, 72);
    l.text("Rechnungsdatum: 05.03.2026", 125, 63, 9);
    l.text("Kundennummer: 4711", 125, 67, 9);
    l.text("Rechnung Nr. 2026-0042", 25, 100, 12, true);
    l.text("Pos. Beschreibung", 25, 112);
    l.text("Menge", 120, 112);
    l.text("Betrag", 170, 112);
    l.text("1 Austausch Steckdose", 25, 117);
    l.text("2", 120, 117);
    l.text("84,00 €", 170, 117);
    return l;
}

const Expected kInvoice{
    "Elektro Weber",
    {"Familie Neumann", "Birkenallee 9", "12347 Musterstadt"},
    "05.03.2026",
    "Rechnung Nr. 2026-0042",
    {"Elektro Weber · Werkstraße 4 · 12345 Musterstadt", "Familie Neumann", "Birkenallee 9", "12347 Musterstadt",
     "Rechnungsdatum: 05.03.2026", "Kundennummer: 4711", "Rechnung Nr. 2026-0042"}};

void expectHead(const PageLayout& page, const std::optional<Expected>& want)
{
    const std::optional<LetterHead> head = FindLetterHead(page);
    ASSERT_EQ(head.has_value(), want.has_value());
    if (!head)
        return;
    EXPECT_EQ(head->sender, want->sender);
    EXPECT_EQ(head->recipient, want->recipient);
    EXPECT_EQ(head->date, want->date);
    EXPECT_EQ(head->subject, want->subject);
    EXPECT_EQ(head->lineTexts, want->lines);
    ASSERT_EQ(head->lines.size(), head->lineTexts.size());
    for (std::size_t i = 0; i < head->lines.size(); ++i) {
        ASSERT_LT(head->lines[i], page.lines.size());
        EXPECT_EQ(page.lines[head->lines[i]].text, head->lineTexts[i]);
    }
}

}  // namespace

TEST(LetterHead, PartsFoundWhereTheyStand)
{
    const struct {
        const char* name;
        Letter letter;
        Expected want;
    } cases[] = {
        {"form B, return line, information block", formB(), kFormB},
        {"form B, information block reaching into the left half", formB(88), kFormB},
        {"form A, return line by commas, note, date alone, labelled subject", formA(), kFormA},
        {"reference line: the date under Datum", referenceLine(), kReferenceLine},
        {"private letter, sender top right, date after the place", privateTopRight(), kPrivateTopRight},
        {"no subject, the sender's address above the field", noSubject(), kNoSubject},
        {"two-line subject with a date in it", twoLineSubject(), kTwoLineSubject},
        {"invoice without salutation", invoice(), kInvoice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectHead(c.letter.layout(), c.want);
    }
}

// Recognition's view of the same letters: pixels of a 300 dpi scan, a page turned by a degree
// and a half, and a scan without a resolution (millimetres taken from an A4 page's width).
TEST(LetterHead, RecognisedPagesSkewedAndInPixels)
{
    const struct {
        const char* name;
        Letter letter;
        Expected want;
    } letters[] = {
        {"form B", formB(), kFormB},
        {"form A", formA(), kFormA},
        {"reference line", referenceLine(), kReferenceLine},
        {"private", privateTopRight(), kPrivateTopRight},
        {"two-line subject", twoLineSubject(), kTwoLineSubject},
    };
    const struct {
        const char* name;
        double perMm, degrees;
        bool resolutionKnown;
    } views[] = {
        {"300 dpi", 300 / 25.4, 0, true},
        {"turned +1.5 degrees", 300 / 25.4, 1.5, true},
        {"turned -1.5 degrees", 200 / 25.4, -1.5, true},
        {"resolution unknown", 150 / 25.4, 0, false},
    };
    for (const auto& v : views)
        for (const auto& l : letters) {
            SCOPED_TRACE(std::string(v.name) + ": " + l.name);
            PageLayout page = l.letter.layout(v.perMm, v.degrees);
            if (!v.resolutionKnown)
                page.perMm = 0;
            expectHead(page, l.want);
        }
}

// Recognition and the PDF reader part and join lines differently: an address line read as one
// with the information block's line beside it, a subject parted into two lines, every word
// without its line's box.
TEST(LetterHead, LinesPartedAndMerged)
{
    Letter merged = formB();
    merged.mergeRows(67.5);  // "Erika Mustermann" with nothing beside it: unchanged
    merged.mergeRows(63);    // "Frau" and "Datum: 12.03.2026" (62 mm) on one line
    Expected mergedWant = kFormB;
    mergedWant.lines = {"Stadtwerke Musterstadt GmbH",
                        "Hafenstraße 10 · 12345 Musterstadt · www.stadtwerke-musterstadt.de",
                        "Stadtwerke Musterstadt GmbH · Postfach 12 34 · 12345 Musterstadt",
                        "Frau Datum: 12.03.2026", "Erika Mustermann", "Lindenweg 5", "54321 Beispielstadt",
                        "Ihr Zeichen: EM-2026", "Unser Zeichen: KS/4711", "Telefon: 0800 123456",
                        "Ihre Jahresabrechnung 2025"};
    {
        SCOPED_TRACE("address line merged with the information block's");
        expectHead(merged.layout(), mergedWant);
    }

    Letter parted = privateTopRight();
    parted.partLine("Kündigung meines Stromvertrags", 2);
    parted.partLine("Stadtwerke Musterstadt GmbH", 1);
    Expected partedWant = kPrivateTopRight;
    partedWant.lines = {"Erika Mustermann", "Lindenweg 5", "54321 Beispielstadt", "Telefon 0171 2345678",
                        "Stadtwerke", "Musterstadt GmbH", "Kundenservice", "Postfach 12 34", "12345 Musterstadt",
                        "Beispielstadt, den 3. Mai 2026", "Kündigung meines", "Stromvertrags"};
    {
        SCOPED_TRACE("an address line and the subject parted in two");
        expectHead(parted.layout(), partedWant);
    }
    {
        SCOPED_TRACE("no words, line boxes only");
        PageLayout page = formA().layout();
        for (LayoutLine& line : page.lines)
            line.words.clear();
        expectHead(page, kFormA);
    }
}

// Pages that are no letter's first page, though some hold an address, a date or a
// salutation.
TEST(LetterHead, OtherPagesHaveNoHead)
{
    // Articles whose short paragraph ends with a place and its postcode, under a dateline: in
    // three narrow justified columns, and in two wide ragged ones.
    const char* column[] = {"Am Samstag wurde das neue Bürgerhaus",  "im Stadtteil mit einem großen Fest",
                            "eröffnet. Viele Familien kamen, um die",  "Räume zu sehen und die Vereine kennen",
                            "zu lernen. Die Anschrift lautet künftig", "Marktplatz 4 in der Altstadt, dazu",
                            "10115 Berlin wie bisher auch."};
    Letter article;
    Letter ragged;
    for (Letter* a : {&article, &ragged}) {
        a->text("Stadtteil feiert das neue Bürgerhaus", 20, 20, 20, true);
        a->text("Berlin, 3. Mai 2026", 20, 32, 9);
    }
    for (int i = 0; i < 7; ++i) {
        for (int c = 0; c < 3; ++c)
            article.justified(column[(i + 3 * c) % 7], 20 + 58 * c, 45 + 4.5 * i, 54, 9);
        ragged.text(column[i], 20, 45 + 5 * i, 12);
        ragged.text(column[(i + 3) % 7], 110, 45 + 5 * i, 12);
    }

    Letter manual;
    manual.text("3 Inbetriebnahme", 25, 25, 16, true);
    manual.text("Stellen Sie das Gerät auf eine ebene, trockene Fläche und schließen Sie es an.", 25, 40);
    manual.text("1. Netzkabel einstecken.", 25, 50);
    manual.text("2. Taste Ein drücken.", 25, 55);
    manual.text("Hersteller: Beispiel GmbH", 25, 65);
    manual.text("12345 Musterstadt", 25, 69.5);
    manual.text("Stand: 12.03.2026", 25, 80);
    manual.text("Seite 3", 100, 280, 9);

    Letter continuation;  // an invoice's second page: its letterhead and date again, items
    continuation.text("Elektro Weber", 25, 15, 16, true);
    continuation.text("Rechnung Nr. 2026-0042 · Seite 2", 25, 30);
    continuation.text("Datum: 05.03.2026", 125, 30, 9);
    const char* items[] = {"10001 Rohrschelle 12 mm", "10002 Abzweigdose AP", "10003 Kabel NYM 3x1,5",
                           "10004 Steckdose weiß"};
    for (int i = 0; i < 4; ++i) {
        continuation.text(items[i], 25, 45 + 4.5 * i);
        continuation.text("4 Stück", 120, 45 + 4.5 * i);
        continuation.text("3,20 €", 170, 45 + 4.5 * i);
    }

    Letter book;
    for (int i = 0; i < 8; ++i)
        book.justified("und als sie am Morgen des dritten Tages aus dem Fenster sah, lag Schnee auf dem Hof", 25,
                       30 + 5 * i, 160);
    book.text("Liebe Anna,", 25, 75);
    book.text("schrieb sie, wir sind gut angekommen.", 25, 80);
    book.text("47", 105, 280, 9);

    Letter label;  // an address at the field's place, but neither salutation nor date
    label.text("Herrn", 25, 50);
    label.text("Paul Schmidt", 25, 54.5);
    label.text("Gartenweg 12", 25, 59);
    label.text("80331 München", 25, 63.5);

    Letter landscape = formB();
    landscape.turnToLandscape();

    const struct {
        const char* name;
        PageLayout page;
    } cases[] = {
        {"article in three justified columns", article.layout()},
        {"article in two ragged columns", ragged.layout()},
        {"manual page with a maker's address and a date", manual.layout()},
        {"invoice continuation page", continuation.layout()},
        {"book page with a letter in it", book.layout()},
        {"address alone", label.layout()},
        {"landscape page", landscape.layout()},
        {"empty page", PageLayout{595, 842, 72 / 25.4, {}}},
        {"lines without boxes", [] {
             PageLayout p = formB().layout();
             for (LayoutLine& line : p.lines) {
                 line.box = {};
                 line.words.clear();
             }
             return p;
         }()},
        {"no page size", [] {
             PageLayout p = formB().layout();
             p.width = p.height = p.perMm = 0;
             return p;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectHead(c.page, std::nullopt);
    }
}

TEST(LetterHead, BlockTextHasFiveFieldsWithoutStrayBreaks)
{
    LetterHead head;
    head.sender = "Stadtwerke\tMusterstadt";
    head.recipient = {"Frau", "Erika\rMustermann", "", "54321 Beispielstadt"};
    head.date = "12.03.2026\n";
    head.subject = "";
    head.lines = {0, 1};
    head.lineTexts = {"Stadtwerke Musterstadt", "Frau\tErika"};
    EXPECT_EQ(LetterHeadText(head),
              "Stadtwerke Musterstadt\tFrau\nErika Mustermann\n\n54321 Beispielstadt\t12.03.2026\t\t"
              "Stadtwerke Musterstadt\nFrau Erika");
    EXPECT_EQ(LetterHeadText(LetterHead{}), "\t\t\t\t");
    // A head found on a page: its block text from the head's own fields.
    const std::optional<LetterHead> found = FindLetterHead(formA().layout());
    ASSERT_TRUE(found);
    EXPECT_EQ(LetterHeadText(*found),
              "Finanzamt Musterstadt\tEinschreiben\nHerrn\nPaul Beispiel\nGartenweg 12\n80331 München\t"
              "12. März 2026\tEinkommensteuer 2025\t"
              "Finanzamt Musterstadt, Steuerstr. 1, 12345 Musterstadt\nEinschreiben\nHerrn\nPaul Beispiel\n"
              "Gartenweg 12\n80331 München\n12. März 2026\nBetreff: Einkommensteuer 2025");
}

// Letters typeset by KOMA-Script's scrlttr2 and by hand (letters/README.md), and two pages that
// are none, read from their PDFs' text layers.
TEST(LetterHead, TypesetLetters)
{
    const std::vector<LetterFile> files = letterFiles(PAGEVOX_LETTERS_DIR);
    ASSERT_FALSE(files.empty());
    for (const LetterFile& f : files) {
        SCOPED_TRACE(f.file);
        const PageLayout page = pdfLayout(f.file);
        ASSERT_FALSE(page.lines.empty());
        const std::optional<LetterHead> head = FindLetterHead(page);
        EXPECT_EQ(head.has_value(), f.letter);
        if (!head)
            continue;
        EXPECT_EQ(head->sender, f.want.sender);
        EXPECT_EQ(head->recipient, f.want.recipient);
        EXPECT_EQ(head->date, f.want.date);
        EXPECT_EQ(head->subject, f.want.subject);
        // the head ends before the salutation, and holds the address field's lines
        for (const std::string& line : head->lineTexts) {
            EXPECT_EQ(line.find("Sehr geehrt"), std::string::npos);
            EXPECT_EQ(line.find("Hallo"), std::string::npos);
            EXPECT_EQ(line.find("Lieber"), std::string::npos);
            EXPECT_EQ(line.find("Guten Tag"), std::string::npos);
        }
        for (const std::string& line : f.want.recipient)
            EXPECT_NE(std::find(head->lineTexts.begin(), head->lineTexts.end(), line), head->lineTexts.end()) << line;
    }
}
