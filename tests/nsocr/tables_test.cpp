// Tables on a page: found from words standing in columns or from a ruled grid, cell by cell,
// with their header rows, and never in prose, justified text, lists or a letter's address;
// the table blocks stand where the tables stand among the page's text blocks.
#include "nsocr.h"
#include "lib/page.h"
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "test_env.h"
#include "worker/page_structure.h"
#include "worker/rulings.h"
#include "worker/tables.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

using nsocr::proto::TextBlock;
using namespace nsocr::worker;

namespace {

// A page of 10-pt text in points, as a PDF's text layer gives it: each character 5.5 wide, a
// space 3.2, a line's box 11.6 high, lines 14 apart.
constexpr double kChar = 5.5, kSpace = 3.2, kHeight = 11.6, kPitch = 14, kTop = 100;
constexpr double kLeft = 72, kRight = 523;

// A cell's text placed from `x` rightwards, or ending at `x` when `right`.
struct Cell {
    double x;
    std::string text;
    bool right = false;
};

std::size_t chars(const std::string& s)
{
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> split(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

double widthOf(const std::string& word) { return double(chars(word)) * kChar; }

// A line of the page in row `row` (from the top), made of words placed left to right.
LayoutLine lineOf(double row, const std::vector<std::pair<double, std::string>>& placed, bool bold, int block,
                  double size = 10)
{
    const double scale = size / 10;
    LayoutLine line{"", size, bold, block, {}, {}};
    const double top = kTop + row * kPitch;
    for (const auto& [x, word] : placed) {
        const nsocr::worker::Box box{x, top, x + widthOf(word) * scale, top + kHeight * scale};
        line.words.push_back({word, box, 100});
        line.text += (line.text.empty() ? "" : " ") + word;
    }
    line.box = line.words.front().box;
    for (const PageWord& w : line.words)
        line.box = {std::min(line.box.left, w.box.left), std::min(line.box.top, w.box.top),
                    std::max(line.box.right, w.box.right), std::max(line.box.bottom, w.box.bottom)};
    return line;
}

// A line of cells, each cell's words a space apart.
LayoutLine row(double r, const std::vector<Cell>& cells, bool bold = false, int block = 0)
{
    std::vector<std::pair<double, std::string>> placed;
    for (const Cell& c : cells) {
        const auto words = split(c.text);
        double width = 0;
        for (const auto& w : words)
            width += widthOf(w) + (width > 0 ? kSpace : 0);
        double x = c.right ? c.x - width : c.x;
        for (const auto& w : words) {
            placed.emplace_back(x, w);
            x += widthOf(w) + kSpace;
        }
    }
    return lineOf(r, placed, bold, block);
}

// A line of text from the left margin.
LayoutLine text(double r, const std::string& t, int block = 0) { return row(r, {{kLeft, t}}, false, block); }

// A line set flush with both margins (`left` to `right`): its spaces stretched alike.
LayoutLine justified(double r, const std::string& t, double left = kLeft, double right = kRight, int block = 0)
{
    const auto words = split(t);
    double inked = 0;
    for (const auto& w : words)
        inked += widthOf(w);
    const double gap = (right - left - inked) / double(words.size() - 1);
    std::vector<std::pair<double, std::string>> placed;
    double x = left;
    for (const auto& w : words) {
        placed.emplace_back(x, w);
        x += widthOf(w) + gap;
    }
    return lineOf(r, placed, false, block);
}

PageLayout page(std::vector<LayoutLine> lines) { return {595, 842, 72 / 25.4, std::move(lines)}; }

using Cells = std::vector<std::vector<std::string>>;

std::string shown(const std::vector<Table>& tables)
{
    std::string out;
    for (const Table& t : tables) {
        out += "table of lines";
        for (std::size_t i : t.lines)
            out += " " + std::to_string(i);
        out += t.header ? ", header:\n" : ":\n";
        for (const auto& r : t.cells) {
            for (const auto& c : r)
                out += "[" + c + "] ";
            out += "\n";
        }
    }
    return out.empty() ? "no table" : out;
}

// The invoice's rows: text over amounts set flush right in their columns.
std::vector<LayoutLine> invoiceRows(double first, int block = 0)
{
    return {row(first, {{kLeft, "Leistung"}, {330, "Menge", true}, {kRight, "Betrag", true}}, false, block),
            row(first + 1, {{kLeft, "Beratung vor Ort"}, {330, "2", true}, {kRight, "114,00 €", true}}, false, block),
            row(first + 2, {{kLeft, "Fahrtkosten"}, {330, "1", true}, {kRight, "35,50 €", true}}, false, block),
            row(first + 3, {{kLeft, "Gesamt"}, {kRight, "149,50 €", true}}, false, block)};
}

const Cells kInvoice = {{"Leistung", "Menge", "Betrag"},
                        {"Beratung vor Ort", "2", "114,00 €"},
                        {"Fahrtkosten", "1", "35,50 €"},
                        {"Gesamt", "", "149,50 €"}};

const std::string kProse[] = {
    "Sehr geehrte Frau Köhler, wir danken Ihnen für Ihren Auftrag vom 12. Februar und",
    "bestätigen hiermit den Eingang Ihrer Unterlagen. Die Prüfung wird etwa drei Wochen",
    "dauern; sollten dabei Fragen entstehen, melden wir uns telefonisch bei Ihnen. Bitte",
    "senden Sie uns bis dahin noch eine Kopie Ihres Ausweises und die Bescheinigung Ihres",
    "Arbeitgebers. Für Rückfragen stehen wir Ihnen montags bis freitags von 8 bis 16 Uhr",
    "gern zur Verfügung.",
};

// Ruled lines one unit thick.
Ruling hRule(double y, double x0, double x1) { return {{x0, y - 0.5, x1, y + 0.5}}; }
Ruling vRule(double x, double y0, double y1) { return {{x - 0.5, y0, x + 0.5, y1}}; }

}  // namespace

TEST(Tables, FoundFromWordsInColumnsCellByCell)
{
    std::vector<LayoutLine> invoice = {row(0, {{kLeft, "Rechnung Nr. 2026-042"}})};
    for (LayoutLine& l : invoiceRows(2))
        invoice.push_back(std::move(l));
    invoice.push_back(text(7, "Bitte überweisen Sie den Gesamtbetrag bis zum 31. März auf unser Konto."));

    // The same rows as a PDF's reading order may give them: column by column, a line a cell.
    std::vector<LayoutLine> byColumn;
    for (int col = 0; col < 3; ++col)
        for (int r = 0; r < 4; ++r) {
            const std::string& t = kInvoice[std::size_t(r)][std::size_t(col)];
            if (!t.empty())
                byColumn.push_back(row(r, {{col == 0 ? kLeft : col == 1 ? 330 : kRight, t, col > 0}}, false, col));
        }

    const struct {
        const char* name;
        std::vector<LayoutLine> lines;
        std::vector<Ruling> rulings;
        std::vector<Table> tables;
    } cases[] = {
        {"an invoice: text over amounts, a title above and a paragraph below",
         invoice, {}, {{{1, 2, 3, 4}, kInvoice, true}}},
        {"the same table read column by column", byColumn, {}, {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, kInvoice, true}}},
        {"names and values, one name close to its value (a list of facts has no header)",
         {row(0, {{kLeft, "Rechnungsnummer:"}, {166, "2026-042"}}), row(1, {{kLeft, "Kundennummer:"}, {166, "4711"}}),
          row(2, {{kLeft, "Datum:"}, {166, "3. März 2026"}}), row(3, {{kLeft, "Ansprechpartner:"}, {166, "Frau Weber"}})},
         {},
         {{{0, 1, 2, 3},
           {{"Rechnungsnummer:", "2026-042"}, {"Kundennummer:", "4711"}, {"Datum:", "3. März 2026"},
            {"Ansprechpartner:", "Frau Weber"}},
           false}}},
        {"a bold first row heads columns of text",
         {row(0, {{kLeft, "Tag"}, {200, "Fach"}, {350, "Raum"}}, true),
          row(1, {{kLeft, "Montag"}, {200, "Deutsch"}, {350, "Aula"}}),
          row(2, {{kLeft, "Dienstag"}, {200, "Sport"}, {350, "Halle Nord"}}),
          row(3, {{kLeft, "Mittwoch"}, {200, "Kunst"}, {350, "Atelier"}})},
         {},
         {{{0, 1, 2, 3}, {{"Tag", "Fach", "Raum"}, {"Montag", "Deutsch", "Aula"}, {"Dienstag", "Sport", "Halle Nord"},
                          {"Mittwoch", "Kunst", "Atelier"}}, true}}},
        {"a ruled grid with an empty cell; a ruling read as a bar is no text",
         {row(0, {{80, "Name"}, {210, "Telefon"}, {310, "Raum"}}),
          row(1, {{80, "Anna Meier"}, {210, "030 1234"}, {310, "12"}}),
          row(2, {{80, "Jan Roth"}, {198, "|"}, {210, "030 5678"}}),
          text(5, "Sprechzeiten nach Vereinbarung.")},
         {hRule(98, 72, 400), hRule(113, 72, 400), hRule(127, 72, 400), hRule(141, 72, 400),
          vRule(72, 98, 141), vRule(200, 98, 141), vRule(300, 98, 141), vRule(400, 98, 141)},
         {{{0, 1, 2}, {{"Name", "Telefon", "Raum"}, {"Anna Meier", "030 1234", "12"}, {"Jan Roth", "030 5678", ""}},
           true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Table> found = FindTables(page(c.lines), c.rulings);
        EXPECT_EQ(found, c.tables) << shown(found);
    }
}

TEST(Tables, NoTableInProseListsOrALettersHead)
{
    std::vector<LayoutLine> paragraph, flush, narrow, columns, threeColumns;
    for (std::size_t i = 0; i < std::size(kProse); ++i) {
        paragraph.push_back(text(double(i), kProse[i]));
        flush.push_back(i + 1 < std::size(kProse) ? justified(double(i), kProse[i]) : text(double(i), kProse[i]));
    }
    // A narrow justified column stretches its spaces to a line's height and more.
    const std::string narrowText[] = {"Die neue Bescheinigung", "Ihres Arbeitgebers über", "alle Einkünfte aus",
                                      "einer Tätigkeit liegt"};
    for (std::size_t i = 0; i < std::size(narrowText); ++i)
        narrow.push_back(justified(double(i), narrowText[i], kLeft, 230));
    narrow.push_back(text(4, "uns vor."));
    // Two columns of prose side by side, a few words a line (as recognition read them off a
    // page: German starts many lines with a capital).
    const std::string left[] = {"Die Gebühren bleiben unverändert.", "Wer seinen Ausweis verloren hat,",
                                "erhält gegen einen geringen Betrag", "einen neuen. Überfällige Medien",
                                "können an jedem Automaten"};
    const std::string right[] = {"das Kontaktformular auf der", "Internetseite. Wir freuen uns auf",
                                 "Ihren Besuch und wünschen Ihnen", "schöne Stunden in unseren", "Räumen."};
    for (std::size_t i = 0; i < std::size(left); ++i)
        columns.push_back(row(double(i), {{kLeft, left[i]}}, false, 0));
    for (std::size_t i = 0; i < std::size(right); ++i)
        columns.push_back(row(double(i), {{310, right[i]}}, false, 1));
    // Three narrow columns, as a newsletter sets them: lines of three or four words that fill
    // their column.
    const std::string prose3[3][5] = {
        {"Die Stadtbibliothek hat", "ab Montag wieder offen", "und bietet am Abend", "eine neue Lesung an.",
         "Der Eintritt ist frei."},
        {"Karten gibt es vorab", "an der Information im", "ersten Stock, auch per", "Telefon und über die",
         "Internetseite."},
        {"Kinder unter acht", "Jahren kommen bitte", "mit einem Erwachsenen.", "Gruppen melden sich",
         "vorher telefonisch an."}};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 5; ++i)
            threeColumns.push_back(row(i, {{kLeft + 158 * c, prose3[c][i]}}, false, c));

    // A frame around a notice: a rule under its title, a narrow column of dates beside it.
    std::vector<LayoutLine> framed = {row(0, {{80, "Wichtiger Hinweis"}, {400, "Termine"}})};
    for (std::size_t i = 0; i < 9; ++i)
        framed.push_back(row(double(i + 1), {{80, kProse[i % std::size(kProse)].substr(0, 50)},
                                             {400, std::to_string(i + 1) + ". April"}}));
    const std::vector<Ruling> frame = {hRule(98, 75, 520), hRule(113, 75, 520), hRule(240, 75, 520),
                                       vRule(75, 98, 240), vRule(390, 98, 240), vRule(520, 98, 240)};

    const struct {
        const char* name;
        std::vector<LayoutLine> lines;
        std::vector<Ruling> rulings = {};
    } cases[] = {
        {"a frame around a paragraph", framed, frame},
        {"a paragraph", paragraph},
        {"a justified paragraph", flush},
        {"a narrow justified column", narrow},
        {"two columns of prose", columns},
        {"three columns of prose", threeColumns},
        {"a page's foot in three columns, two lines",
         {row(0, {{kLeft, "Musterfirma GmbH"}, {230, "Sparkasse Musterstadt"}, {400, "Amtsgericht Berlin"}}),
          row(1, {{kLeft, "Musterweg 1, Musterstadt"}, {230, "IBAN DE12 3456 7890"}, {400, "HRB 12345"}})}},
        {"a bulleted list",
         {row(0, {{kLeft, "•"}, {90, "Kopie des Ausweises"}}), row(1, {{kLeft, "•"}, {90, "Lohnbescheinigung"}}),
          row(2, {{kLeft, "•"}, {90, "Mietvertrag mit Anlagen"}}), row(3, {{kLeft, "•"}, {90, "Kontoauszüge"}})}},
        {"a numbered list",
         {row(0, {{kLeft, "1."}, {95, "Antrag ausfüllen"}}), row(1, {{kLeft, "2."}, {95, "Unterlagen beilegen"}}),
          row(2, {{kLeft, "3."}, {95, "bis zum 31. März einsenden"}}),
          row(3, {{kLeft, "4."}, {95, "Bescheid abwarten"}})}},
        {"an address with the date beside its last line",
         {text(0, "Stadtwerke Musterstadt · Postfach 12 · 12345 Musterstadt"), text(2, "Frau"),
          text(3, "Erika Musterfrau"), text(4, "Hauptstraße 5"),
          row(5, {{kLeft, "12345 Berlin"}, {kRight, "Berlin, 3. März 2026", true}}), text(8, kProse[0]),
          text(9, kProse[1])}},
        {"an address with the date on a line of its own",
         {text(0, "Frau"), text(1, "Erika Musterfrau"), text(2, "Hauptstraße 5"), text(3, "12345 Berlin"),
          row(5, {{kRight, "3. März 2026", true}}), text(7, kProse[0])}},
        {"an address beside the letter's references",
         {text(0, "Frau"), row(1, {{kLeft, "Erika Musterfrau"}, {360, "Ihr Zeichen: ab-12"}}),
          row(2, {{kLeft, "Hauptstraße 5"}, {360, "Unser Zeichen: cd-34"}}),
          row(3, {{kLeft, "12345 Berlin"}, {360, "Telefon: 030 123456"}}), row(4, {{360, "Datum: 3. März 2026"}})}},
        {"an address beside references set in columns",
         {text(0, "Frau"), row(1, {{kLeft, "Erika Musterfrau"}, {360, "Ihr Zeichen:"}, {450, "ab-12"}}),
          row(2, {{kLeft, "Hauptstraße 5"}, {360, "Unser Zeichen:"}, {450, "cd-34"}}),
          row(3, {{kLeft, "12345 Berlin"}, {360, "Telefon:"}, {450, "030 123456"}}),
          row(4, {{360, "Datum:"}, {450, "3. März 2026"}})}},
        {"specks of a picture read as words: overlapping, not lined up",
         {row(0, {{62, "Wwwwwww"}, {250, "Mm"}, {420, "ee"}}), row(1, {{60, "ii"}, {250, "~~"}, {420, "Nw"}}),
          row(2, {{75, "Fe;e"}, {250, "o."}, {420, "x;"}}), row(3, {{90, "a:.uR="}, {250, "u:"}, {420, "°°"}})}},
        {"two signatures side by side",
         {text(0, "Mit freundlichen Grüßen"), row(3, {{kLeft, "Max Mustermann"}, {330, "Erika Musterfrau"}}),
          row(4, {{kLeft, "Geschäftsführer"}, {330, "Sachbearbeiterin"}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Table> found = FindTables(page(c.lines), c.rulings);
        EXPECT_TRUE(found.empty()) << shown(found);
    }
}

TEST(Tables, TextRowsByCrLfCellsByTabHeaderFirst)
{
    EXPECT_EQ(TableText({{0, 1}, {{"Leistung", "Betrag"}, {"Beratung", "114,00 €"}}, true}),
              "Leistung\tBetrag\r\nBeratung\t114,00 €");
    // Without a header row, an empty one stands first: no row of data is read as column heads.
    EXPECT_EQ(TableText({{0, 1}, {{"Datum:", "3. März"}, {"Betrag:", ""}}, false}), "\t\r\nDatum:\t3. März\r\nBetrag:\t");
}

TEST(Tables, TableBlocksStandWhereTheTablesStand)
{
    std::vector<LayoutLine> lines = {row(0, {{kLeft, "Ihre Rechnung"}}, true, 0), text(1, kProse[0], 1),
                                     text(2, kProse[1], 1)};
    lines[0].size = 20;
    for (LayoutLine& l : invoiceRows(3, 1))  // the layout took the table into the paragraph's block
        lines.push_back(std::move(l));
    lines.push_back(text(7, kProse[2], 1));
    lines.push_back(text(8, kProse[3], 1));
    const std::string table = "Leistung\tMenge\tBetrag\r\nBeratung vor Ort\t2\t114,00 €\r\nFahrtkosten\t1\t35,50 "
                              "€\r\nGesamt\t\t149,50 €";
    EXPECT_EQ(PageBlocks(page(lines), {}),
              (std::vector<TextBlock>{{"Ihre Rechnung", 1, NSOCR_BLOCK_TEXT},
                                      {kProse[0] + "\r\n" + kProse[1], 0, NSOCR_BLOCK_TEXT},
                                      {table, 0, NSOCR_BLOCK_TABLE},
                                      {kProse[2] + "\r\n" + kProse[3], 0, NSOCR_BLOCK_TEXT}}));

    // A page without a table: its blocks as before.
    std::vector<LayoutLine> plain = {row(0, {{kLeft, "Ihre Rechnung"}}, true, 0), text(1, kProse[0], 1),
                                     text(2, kProse[1], 1), text(4, kProse[2], 2)};
    plain[0].size = 20;
    EXPECT_EQ(PageBlocks(page(plain), {}),
              (std::vector<TextBlock>{{"Ihre Rechnung", 1}, {kProse[0] + "\r\n" + kProse[1], 0}, {kProse[2], 0}}));
}

// A table of contents set without leaders, its page numbers flush right: read as lines, not as
// a table of titles and numbers. Numbers that do not rise, or a header above them, keep the table.
TEST(Tables, AContentsListWithoutLeadersIsNoTable)
{
    const auto listed = [](const std::vector<std::string>& pages, bool header) {
        std::vector<LayoutLine> lines;
        if (header)
            lines.push_back(row(0, {{kLeft, "Posten"}, {kRight, "Anzahl", true}}, true, 0));
        const std::string titles[] = {"1 Einleitung", "2 Das Paket laden", "3 Optionen des Pakets",
                                      "4 Unterschiede zu quran"};
        for (std::size_t i = 0; i < pages.size(); ++i)
            lines.push_back(row(double(i + 1), {{kLeft, titles[i]}, {kRight, pages[i], true}}, false, 0));
        std::vector<int> kinds;
        for (const TextBlock& b : PageBlocks(page(lines), {}))
            kinds.push_back(b.kind);
        return kinds;
    };
    EXPECT_EQ(listed({"1", "1", "3", "12"}, false), (std::vector<int>{NSOCR_BLOCK_TEXT}));
    EXPECT_EQ(listed({"iii", "v", "vii", "ix"}, false), (std::vector<int>{NSOCR_BLOCK_TEXT}));
    EXPECT_EQ(listed({"4", "1", "3", "2"}, false), (std::vector<int>{NSOCR_BLOCK_TABLE}));
    EXPECT_EQ(listed({"1", "1", "3", "12"}, true), (std::vector<int>{NSOCR_BLOCK_TABLE}));
}

// ---- rulings on a picture ----

namespace {

nsocr::PixPtr toPix(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    nsocr::PixPtr pix(pixCreate(grey.width(), grey.height(), 8));
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* src = grey.constScanLine(y);
        l_uint32* line = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(line, x, src[x]);
    }
    pixSetResolution(pix.get(), 300, 300);
    return pix;
}

// A4 at 300 dpi with lines drawn in `grey` (0 black), `width` pixels wide, over a page of text.
QImage withLines(const QList<QLine>& lines, int grey = 0, int width = 3)
{
    QImage page = pagerender::render(pagerender::Layout::Letter).image;
    QPainter p(&page);
    p.setPen(QPen(QColor(grey, grey, grey), width));
    for (const QLine& l : lines)
        p.drawLine(l);
    return page;
}

struct Found {
    std::vector<double> ys, xs;  // middles of the horizontal and the vertical rulings
    bool operator==(const Found&) const = default;
};

Found found(const std::vector<Ruling>& rulings)
{
    Found f;
    for (const Ruling& r : rulings)
        if (r.horizontal())
            f.ys.push_back(std::round((r.box.top + r.box.bottom) / 2 / 10) * 10);
        else
            f.xs.push_back(std::round((r.box.left + r.box.right) / 2 / 10) * 10);
    std::sort(f.ys.begin(), f.ys.end());
    std::sort(f.xs.begin(), f.xs.end());
    return f;
}

void PrintTo(const Found& f, std::ostream* os)
{
    *os << "horizontal at";
    for (double y : f.ys)
        *os << " " << y;
    *os << ", vertical at";
    for (double x : f.xs)
        *os << " " << x;
}

}  // namespace

TEST(Rulings, LongStraightLinesOfInkAreRulingsTextIsNot)
{
    // The letter's text stands from y 250 to 2000; lines go in below it (to the nearest 10 px).
    QList<QLine> grid;
    for (int y : {2100, 2200, 2300})
        grid << QLine(300, y, 1500, y);
    for (int x : {300, 900, 1500})
        grid << QLine(x, 2100, x, 2300);
    const struct {
        const char* name;
        QImage page;
        Found rulings;
    } cases[] = {
        {"a page of text", withLines({}), {}},
        {"a grid", withLines(grid), {{2100, 2200, 2300}, {300, 900, 1500}}},
        {"a grid in light grey, one pixel wide", withLines(grid, 180, 1), {{2100, 2200, 2300}, {300, 900, 1500}}},
        {"a line under a signature (4 cm), a dash (5 mm)",
         withLines({QLine(300, 2500, 772, 2500), QLine(300, 2700, 359, 2700)}), {{2500}, {}}},
        {"a black bar is no ruling", withLines({QLine(300, 2500, 1500, 2500)}, 0, 60), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nsocr::PixPtr pix = toPix(c.page);
        EXPECT_EQ(found(FindRulings(pix.get())), c.rulings);
    }
}

// ---- real pages through the engine ----

namespace {

// Something printed on a sheet, in pixels at 300 dpi: a text at its baseline (from x on, or
// ending at x when `right`), or a ruled line.
struct Print {
    QString text;
    int x = 0, y = 0;
    bool bold = false, right = false;
    double points = 11;
};

struct Sheet {
    QList<Print> texts;
    QList<QLine> rules;
};

void paint(QPainter& p, const Sheet& sheet)
{
    p.setPen(QPen(Qt::black, 3));
    for (const QLine& l : sheet.rules)
        p.drawLine(l);
    for (const Print& t : sheet.texts) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(t.points);
        font.setBold(t.bold);
        p.setFont(font);
        const int width = QFontMetrics(font, p.device()).horizontalAdvance(t.text);
        p.drawText(t.right ? t.x - width : t.x, t.y, t.text);
    }
}

bool writePdf(const QString& path, const Sheet& sheet)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    QPainter p;
    if (!p.begin(&writer))
        return false;
    paint(p, sheet);
    return p.end();
}

QImage scanned(const Sheet& sheet)
{
    QImage image(2480, 3508, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, sheet);
    return image;
}

const QString kOpening = QStringLiteral("Sehr geehrte Frau Köhler, für unsere Leistungen berechnen wir Ihnen:");
const QString kClosing = QStringLiteral("Bitte überweisen Sie den Betrag bis zum 31. März 2026.");

// An invoice without rulings: numbers set flush right in their columns, a bold header.
Sheet invoiceSheet()
{
    Sheet s;
    s.texts << Print{QStringLiteral("Rechnung Nr. 2026-042"), 250, 400, true, false, 18} << Print{kOpening, 250, 560};
    const int columns[] = {250, 420, 1350, 1800, 2230};
    const QStringList rows[] = {
        {"Pos.", "Leistung", "Menge", "Einzelpreis", "Betrag"},
        {"1", "Beratung vor Ort", "2", "57,00 €", "114,00 €"},
        {"2", "Fahrtkosten", "1", "35,50 €", "35,50 €"},
        {"3", "Prüfbericht erstellen", "1", "80,00 €", "80,00 €"},
        {"", "Summe", "", "", "229,50 €"},
    };
    int y = 760;
    for (const QStringList& row : rows) {
        for (int c = 0; c < 5; ++c)
            if (!row[c].isEmpty())
                s.texts << Print{row[c], columns[c], y, y == 760, c >= 2};
        y += row[1] == QStringLiteral("Prüfbericht erstellen") ? 100 : 70;
    }
    s.texts << Print{kClosing, 250, y + 120};
    return s;
}

const QString kInvoiceTable = QStringLiteral(
    "Pos.\tLeistung\tMenge\tEinzelpreis\tBetrag\r\n1\tBeratung vor Ort\t2\t57,00 €\t114,00 €\r\n"
    "2\tFahrtkosten\t1\t35,50 €\t35,50 €\r\n3\tPrüfbericht erstellen\t1\t80,00 €\t80,00 €\r\n"
    "\tSumme\t\t\t229,50 €");

// A table ruled as a grid: its text close to the rulings, a cell of two lines, one empty.
Sheet ruledSheet()
{
    Sheet s;
    s.texts << Print{QStringLiteral("Die Veranstaltungen im März:"), 250, 560};
    const int xs[] = {250, 760, 980, 1780, 2230};
    const int ys[] = {700, 800, 960, 1060, 1160};
    for (int y : ys)
        s.rules << QLine(xs[0], y, xs[4], y);
    for (int x : xs)
        s.rules << QLine(x, ys[0], x, ys[4]);
    const QStringList rows[] = {
        {"Termin", "Beginn", "Veranstaltung", "Ort"},
        {"Montag, 3. März", "19:00", "Lesung mit Autorinnen\naus der Region", "Stadtbibliothek"},
        {"Dienstag, 4. März", "18:30", "Vortrag über die Flößerei", ""},
        {"Freitag, 7. März", "11:00", "Führung durch das Rathaus", "Rathaus"},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const QStringList lines = rows[r][c].split('\n');
            for (int k = 0; k < lines.size(); ++k)
                s.texts << Print{lines[k], xs[c] + 20, ys[r] + 65 + 60 * k};
        }
    s.texts << Print{kClosing, 250, 1300};
    return s;
}

const QString kRuledTable = QStringLiteral(
    "Termin\tBeginn\tVeranstaltung\tOrt\r\nMontag, 3. März\t19:00\tLesung mit Autorinnen aus der "
    "Region\tStadtbibliothek\r\nDienstag, 4. März\t18:30\tVortrag über die Flößerei\t\r\n"
    "Freitag, 7. März\t11:00\tFührung durch das Rathaus\tRathaus");

struct PageBlock {
    QString text;
    int kind;
};

std::vector<PageBlock> pageBlocks(int img, int page)
{
    std::vector<PageBlock> blocks;
    const int n = Img_GetPageBlockCnt(img, page);
    for (int i = 0; i < n; ++i) {
        const int len = Img_GetPageBlockText(img, page, i, nullptr, 0);
        std::u16string text(std::size_t(std::max(len, 0)) + 1, u'\0');
        Img_GetPageBlockText(img, page, i, text.data(), int(text.size()));
        blocks.push_back({QString::fromStdU16String(text.c_str()), Img_GetPageBlockKind(img, page, i)});
    }
    return blocks;
}

// The page's one table block, checked cell by cell against `expected`; the blocks around it
// are text.
void expectTable(const std::vector<PageBlock>& blocks, const QString& expected)
{
    std::vector<QString> tables;
    QStringList all;
    for (const PageBlock& b : blocks) {
        all << QString::number(b.kind) + ":" + b.text;
        if (b.kind == NSOCR_BLOCK_TABLE)
            tables.push_back(b.text);
        else
            EXPECT_EQ(b.kind, NSOCR_BLOCK_TEXT);
    }
    ASSERT_EQ(tables.size(), 1u) << all.join(" | ").toStdString();
    const QStringList rows = tables[0].split(QStringLiteral("\r\n"));
    const QStringList want = expected.split(QStringLiteral("\r\n"));
    ASSERT_EQ(rows.size(), want.size()) << tables[0].toStdString();
    int right = 0, cells = 0;
    for (qsizetype r = 0; r < want.size(); ++r) {
        const QStringList got = rows[r].split(QLatin1Char('\t'));
        const QStringList cellsWanted = want[r].split(QLatin1Char('\t'));
        ASSERT_EQ(got.size(), cellsWanted.size()) << rows[r].toStdString();
        for (qsizetype c = 0; c < got.size(); ++c) {
            EXPECT_EQ(got[c], cellsWanted[c]) << "row " << r << ", column " << c;
            right += got[c] == cellsWanted[c];
            ++cells;
        }
    }
    std::printf("table: %d of %d cells right\n", right, cells);
}

class TablePages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.rc, 0);
        dir = testenv::makeDir(QStringLiteral("tables"));
    }

    nsocrtest::Session s;
    QString dir;
};

}  // namespace

TEST_F(TablePages, AnInvoiceInATextLayer)
{
    const QString pdf = dir + "/rechnung.pdf";
    ASSERT_TRUE(writePdf(pdf, invoiceSheet()));
    ASSERT_EQ(Img_OpenDocument(s.img, pdf.toUtf8().constData()), 1);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    ASSERT_EQ(Img_PageHasText(s.img, 0), 1);
    const std::vector<PageBlock> blocks = pageBlocks(s.img, 0);
    expectTable(blocks, kInvoiceTable);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].text, QStringLiteral("Rechnung Nr. 2026-042"));
    EXPECT_EQ(blocks[1].text, kOpening);
    EXPECT_EQ(blocks[2].kind, NSOCR_BLOCK_TABLE);
    EXPECT_EQ(blocks[3].text, kClosing);
}

TEST_F(TablePages, ARuledTableRecognised)
{
    const QString png = dir + "/termine.png";
    ASSERT_TRUE(scanned(ruledSheet()).save(png));
    ASSERT_EQ(Img_LoadFile(s.img, png.toUtf8().constData()), 0);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const std::vector<PageBlock> blocks = pageBlocks(s.img, 0);
    expectTable(blocks, kRuledTable);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].kind, NSOCR_BLOCK_TABLE);
}

TEST_F(TablePages, AnInvoiceScanned)
{
    const QString png = dir + "/rechnung.png";
    ASSERT_TRUE(scanned(invoiceSheet()).save(png));
    ASSERT_EQ(Img_LoadFile(s.img, png.toUtf8().constData()), 0);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const std::vector<PageBlock> blocks = pageBlocks(s.img, 0);
    expectTable(blocks, kInvoiceTable);
}
