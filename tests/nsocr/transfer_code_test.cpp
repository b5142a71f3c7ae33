// A bill's transfer code: EPC payloads checked field by field, a code's bytes made UTF-8 by its
// character set field, and codes found on pages (made with qrencode) as the worker sees them.
#include "lib/page.h"
#include "qr_fixture.h"
#include "worker/transfer_code.h"

#include "page_renderer.h"

#include <gtest/gtest.h>

#include <QImage>

using nsocr::EpcTransfer;
using nsocr::IsEpcPayload;
using nsocr::IsValidIban;
using nsocr::ParseEpcPayload;
using nsocr::PixPtr;
using nsocr::worker::DecodeTransferBytes;
using nsocr::worker::FindTransferCode;

namespace {

// The fields up to the amount, version 002 without a BIC.
std::string head(const std::string& amount = "EUR12.50")
{
    // Gives the first eight lines of a payload: service tag, version 002, character set 1,
    // identification SCT, an empty BIC line, name, IBAN and amount. Passing "" leaves the amount
    // line empty, as the open-amount check below does. Cases add further fields after a "\n".
    return "BCD\n002\n1\nSCT\n\nMax Mustermann\nDE89370400440532013000\n" + amount;
}

// An 8-bit grey image as a Leptonica page, or as a 32-bit colour one printed on cream paper
// (made here: Qt converts large pictures on threads of its own).
PixPtr pixOf(const QImage& grey, bool colour)
{
    // The depth is 32 for the colour picture and 8 for the grey one. The rest of the loop writes
    // each pixel in the form that depth needs.
    PixPtr pix(pixCreate(grey.width(), grey.height(), colour ? 32 : 8));
    for (int y = 0; y < grey.height(); ++y) {
        // Leptonica rows are padded to whole 32-bit words, so each row starts at y times the words
        // per line, not at y times the width.
        l_uint32* line = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
        const uchar* src = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            // Red keeps the grey value, while green is scaled by 250/255 and blue by 220/255.
            // White 255 becomes (255, 250, 220), a cream. Black stays black. A grey of 100 becomes
            // (100, 98, 86) after integer division.
            if (colour)
                composeRGBPixel(src[x], src[x] * 250 / 255, src[x] * 220 / 255, line + x);
            else
                SET_DATA_BYTE(line, x, src[x]);
        }
    }
    // Marks the picture as 300 dpi, the resolution of the page the codes are drawn on.
    pixSetResolution(pix.get(), 300, 300);
    return pix;
}

// Each call renders the page anew, so every case starts from a page without the codes of earlier
// cases.
QImage page() { return pagerender::renderParagraphs({pagerender::sampleParagraphs().at(0)}).image; }

}  // namespace

TEST(EpcPayload, FieldsAreCheckedOneByOne)
{
    const std::string name70(70, 'A');
    // 35 two-byte "ü" make 70 bytes but 35 characters. This is how the reference cases show that
    // lengths are counted in characters.
    const std::string umlauts35 = [] { std::string s; for (int i = 0; i < 35; ++i) s += "ü"; return s; }();
    const struct {
        const char* name;
        std::string payload;
        bool valid;
    } cases[] = {
        {"version 002 without a BIC", head(), true},
        {"version 001 with a BIC", "BCD\n001\n1\nSCT\nCOBADEFFXXX\nMax Mustermann\nDE89370400440532013000", true},
        {"version 001 needs its BIC", "BCD\n001\n1\nSCT\n\nMax Mustermann\nDE89370400440532013000", false},
        {"an eight-letter BIC", "BCD\n001\n2\nSCT\nCOBADEFF\nMax Mustermann\nDE89370400440532013000", true},
        {"a malformed BIC", "BCD\n002\n1\nSCT\nCOBADE\nMax Mustermann\nDE89370400440532013000", false},
        {"version 003", "BCD\n003\n1\nSCT\n\nMax Mustermann\nDE89370400440532013000", false},
        {"another service tag", "BCX\n002\n1\nSCT\n\nMax Mustermann\nDE89370400440532013000", false},
        {"another identification", "BCD\n002\n1\nINST\n\nMax Mustermann\nDE89370400440532013000", false},
        {"character set 8", "BCD\n002\n8\nSCT\n\nMax Mustermann\nDE89370400440532013000", true},
        {"character set 9", "BCD\n002\n9\nSCT\n\nMax Mustermann\nDE89370400440532013000", false},
        {"character set 0", "BCD\n002\n0\nSCT\n\nMax Mustermann\nDE89370400440532013000", false},
        {"no name", "BCD\n002\n1\nSCT\n\n\nDE89370400440532013000", false},
        {"a blank name", "BCD\n002\n1\nSCT\n\n   \nDE89370400440532013000", false},
        {"a name of 70 characters", "BCD\n002\n1\nSCT\n\n" + name70 + "\nDE89370400440532013000", true},
        {"a name of 71 characters", "BCD\n002\n1\nSCT\n\n" + name70 + "B\nDE89370400440532013000", false},
        {"umlauts count once: 35 of 70 bytes in the reference", head() + "\n\n" + umlauts35, true},
        {"a reference of 36 characters", head() + "\n\n" + umlauts35 + "x", false},
        {"IBAN check digits wrong", "BCD\n002\n1\nSCT\n\nMax Mustermann\nDE88370400440532013000", false},
        {"IBAN digit swapped", "BCD\n002\n1\nSCT\n\nMax Mustermann\nDE89370400440532010300", false},
        {"IBAN with spaces", "BCD\n002\n1\nSCT\n\nMax Mustermann\nDE89 3704 0044 0532 0130 00", false},
        {"no IBAN", "BCD\n002\n1\nSCT\n\nMax Mustermann", false},
        {"CR LF lines", "BCD\r\n002\r\n1\r\nSCT\r\n\r\nMax Mustermann\r\nDE89370400440532013000\r\nEUR1", true},
        {"a line break at the end", head() + "\n", true},
        {"a CR alone", "BCD\r002\n1\nSCT\n\nMax Mustermann\nDE89370400440532013000", false},
        {"a tab in the text", head() + "\n\n\nRechnung\t4711", false},
        {"a C1 control in the name", "BCD\n002\n1\nSCT\n\nMax\xC2\x85Mustermann\nDE89370400440532013000", false},
        {"not UTF-8", "BCD\n002\n2\nSCT\n\nM\xFCller\nDE89370400440532013000", false},
        {"an overlong NUL", "BCD\n002\n1\nSCT\n\nMax\xC0\x80\nDE89370400440532013000", false},
        {"all twelve fields", head() + "\nGDDS\nRF18539007547034\n\nDanke", true},
        {"a thirteenth line", head() + "\nGDDS\n\nText\nDanke\nmehr", false},
        {"a purpose code of three letters", head() + "\nGDD", false},
        {"remittance text of 140 characters", head() + "\n\n\n" + std::string(140, 'x'), true},
        {"remittance text of 141 characters", head() + "\n\n\n" + std::string(141, 'x'), false},
        {"empty", "", false},
        {"junk", "https://example.org/rechnung?betrag=12", false},
    };
    // SCOPED_TRACE adds the case's name to any failure inside the loop, so a failing payload can
    // be told from the others.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsEpcPayload(c.payload), c.valid);
    }
}

// The payload uses version 001 with an 11-letter BIC, a 70-letter name, the largest amount, a
// purpose, a 35-letter reference and a 70-letter note. These fields and their line breaks take 177
// characters before the text and 71 after it. That leaves 331 - 177 - 71 = 83 for the text, which
// is below its own limit of 140, so only the whole-payload limit is tested.
TEST(EpcPayload, TheWholePayloadHoldsAtMost331Characters)
{
    // Every other field at its longest; the text takes what is left.
    const std::string before = "BCD\n001\n1\nSCT\nCOBADEFFXXX\n" + std::string(70, 'N') +
                               "\nDE89370400440532013000\nEUR999999999.99\nGDDS\n" + std::string(35, 'r') + "\n";
    const std::string note = "\n" + std::string(70, 'n');
    // The text line sits between the reference's trailing "\n" and the note's leading "\n", so
    // room counts only the text's own characters.
    const std::size_t room = 331 - before.size() - note.size();
    ASSERT_LT(room, 140u);
    EXPECT_TRUE(IsEpcPayload(before + std::string(room, 't') + note));
    EXPECT_FALSE(IsEpcPayload(before + std::string(room + 1, 't') + note));
    // In characters: umlauts in place of the text's letters change nothing.
    std::string umlauts;
    for (std::size_t i = 0; i < room; ++i)
        umlauts += "ä";
    // Here 83 "ä" make 166 bytes and a payload of 414 bytes, yet it is accepted: the 331 limit
    // counts characters.
    EXPECT_TRUE(IsEpcPayload(before + umlauts + note));
}

TEST(EpcPayload, AmountsAreEuroWithAtMostTwoDecimals)
{
    const struct {
        const char* amount;
        // "EUR12.5" gives 1250 because a single decimal is tenths. "EUR999999999.99" gives
        // 99999999999 cents and is the largest accepted; "EUR1000000000" is already refused.
        std::optional<std::int64_t> cents;  // nullopt: the payload is refused
    } cases[] = {
        {"EUR114.00", 11400},
        {"EUR12.5", 1250},
        {"EUR7", 700},
        {"EUR0.01", 1},
        {"EUR999999999.99", 99999999999},
        {"EUR0009.90", 990},
        {"EUR0.00", std::nullopt},
        {"EUR1000000000", std::nullopt},
        {"EUR99999999999999999999", std::nullopt},
        {"EUR1.234", std::nullopt},
        {"EUR12,50", std::nullopt},
        {"EUR12.", std::nullopt},
        {"EUR.50", std::nullopt},
        {"EUR-5", std::nullopt},
        {"EUR", std::nullopt},
        {"12.50", std::nullopt},
        {"USD12.50", std::nullopt},
        {"EUR 12.50", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        const std::optional<EpcTransfer> t = ParseEpcPayload(head(c.amount));
        ASSERT_EQ(t.has_value(), c.cents.has_value());
        // Only a parsed payload has cents to compare. The assertion above has already made sure a
        // refused one was expected.
        if (t) {
            EXPECT_EQ(t->cents, c.cents);
        }
    }
    // An empty amount line is accepted, and it parses with no cents at all rather than zero cents.
    const std::optional<EpcTransfer> open = ParseEpcPayload(head(""));
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->cents);  // the payer fills it in
}

// The version "001" and character set "1" come out as numbers. The text line between the reference
// and the note is empty and yields "". The twelfth line becomes the note.
TEST(EpcPayload, ParsingGivesEachField)
{
    const std::optional<EpcTransfer> t =
        ParseEpcPayload("BCD\n001\n1\nSCT\nCOBADEFFXXX\nStadtwerke Müllheim\nDE89370400440532013000\nEUR5\n"
                        "ELEC\nRF18539007547034\n\nBitte pünktlich");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->version, 1);
    EXPECT_EQ(t->charset, 1);
    EXPECT_EQ(t->bic, "COBADEFFXXX");
    EXPECT_EQ(t->name, "Stadtwerke Müllheim");
    EXPECT_EQ(t->iban, "DE89370400440532013000");
    EXPECT_EQ(t->cents, 500);
    EXPECT_EQ(t->purpose, "ELEC");
    EXPECT_EQ(t->reference, "RF18539007547034");
    EXPECT_EQ(t->text, "");
    EXPECT_EQ(t->note, "Bitte pünktlich");
}

TEST(EpcPayload, IbansAreCheckedByTheirCheckDigits)
{
    const struct {
        const char* iban;
        bool valid;
    } cases[] = {
        {"DE89370400440532013000", true},
        {"GB82WEST12345698765432", true},   // letters inside
        {"NO9386011117947", true},          // the shortest
        {"MT84MALT011000012345MTLCAST001S", true},
        {"DE89370400440532013001", false},
        {"GB82WEST12345698765433", false},
        {"de89370400440532013000", false},  // small letters
        {"DE8937040044053201300", false},   // a digit short: the check fails
        {"DE89", false},
        {"8937040044053201300000", false},
        {"DE89370400440532013000000000000000000", false},  // over 34
        {"", false},
    };
    // Each case is traced by its IBAN, so a failure names the number that was misjudged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iban);
        EXPECT_EQ(IsValidIban(c.iban), c.valid);
    }
}

TEST(TransferBytes, BecomeUtf8ByTheirCharacterSetField)
{
    // rest holds the identification, an empty BIC line and the start of the name line.
    // "BCD\n002\n1" plus rest is 9 + 6 = 15 bytes, which is why the long cases add 331 - 15 or 332
    // - 15 bytes to reach 331 and 332 in all.
    const std::string rest = "\nSCT\n\n";
    const struct {
        const char* name;
        std::string raw;
        std::optional<std::string> text;
    } cases[] = {
        {"UTF-8", "BCD\n002\n1" + rest + "M\xC3\xBCller", "BCD\n002\n1" + rest + "Müller"},
        {"ISO-8859-1", "BCD\n002\n2" + rest + "M\xFCller \xA4", "BCD\n002\n2" + rest + "Müller ¤"},
        {"ISO-8859-15", "BCD\n002\n8" + rest + "\xA6" "ebesta \xA4", "BCD\n002\n8" + rest + "Šebesta €"},
        {"ASCII in ISO-8859-5", "BCD\n002\n5" + rest + "Mueller", "BCD\n002\n5" + rest + "Mueller"},
        {"ISO-8859-5 beyond ASCII is refused", "BCD\n002\n5" + rest + "\xB0\xD1", std::nullopt},
        {"UTF-8 that is not", "BCD\n002\n1" + rest + "M\xFCller", std::nullopt},
        // zbar has converted a code with an ECI header already.
        {"UTF-8 although the field says ISO-8859-1", "BCD\n002\n2" + rest + "M\xC3\xBCller",
         "BCD\n002\n2" + rest + "Müller"},
        {"CR LF and a line break at the end", "BCD\r\n002\r\n1\r\nSCT\r\n\r\nX\r\n", "BCD\n002\n1\nSCT\n\nX"},
        {"no character set field", "BCD\n002\n\nSCT", std::nullopt},
        {"two characters in the field", "BCD\n002\n12\nSCT", std::nullopt},
        {"331 bytes of UTF-8", "BCD\n002\n1" + rest + std::string(331 - 15, 'x'),
         "BCD\n002\n1" + rest + std::string(331 - 15, 'x')},
        {"332 bytes of UTF-8", "BCD\n002\n1" + rest + std::string(332 - 15, 'x'), std::nullopt},
        {"332 bytes of ISO-8859-1", "BCD\n002\n2" + rest + std::string(332 - 15, '\xE4'), std::nullopt},
    };
    // A nullopt result means the bytes are refused. Otherwise the result is UTF-8 with LF line
    // breaks and without a trailing break, as the CR LF case shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTransferBytes(c.raw), c.text);
    }
}

// Codes on a 300-dpi page of text, as bills print them (modules of about 0.4 mm).
TEST(TransferCode, IsFoundOnAPageAndDecodedByItsCharacterSet)
{
    // The name holds ISO-8859-1 bytes for ü and ö, and the lines end in CR LF. The expected
    // payload has both turned into UTF-8 and LF.
    const QByteArray latin1 = QByteArray("BCD\r\n001\r\n2\r\nSCT\r\nCOBADEFFXXX\r\nM\xFC") +
                              "llerei K\xF6hler\r\nDE89370400440532013000\r\nEUR1234.56";
    const struct {
        const char* name;
        QList<QByteArray> codes;  // drawn side by side
        bool colour;
        std::optional<std::string> payload;
    } cases[] = {
        {"UTF-8 on grey", {qrfixture::kPayload}, false, qrfixture::kPayload},
        {"UTF-8 on colour", {qrfixture::kPayload}, true, qrfixture::kPayload},
        {"ISO-8859-1 with CR LF", {latin1}, false,
         "BCD\n001\n2\nSCT\nCOBADEFFXXX\nMüllerei Köhler\nDE89370400440532013000\nEUR1234.56"},
        {"a web address beside it", {"https://example.org/rechnung", qrfixture::kPayload}, false, qrfixture::kPayload},
        {"a web address alone", {"https://example.org/rechnung"}, false, std::nullopt},
        {"a bad IBAN", {QByteArray(qrfixture::kPayload).replace("DE89", "DE98")}, false, std::nullopt},
        {"no code", {}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = page();
        int x = 300;
        // Codes are drawn side by side at a height of 2600. Each next one starts 200 pixels right
        // of the previous code's right edge, so they never overlap.
        for (const QByteArray& bytes : c.codes) {
            const QImage code = qrfixture::qrCode(bytes, 5);
            ASSERT_FALSE(code.isNull());
            // withCode returns a new picture, which is assigned back so that every code ends up on
            // the same page.
            image = qrfixture::withCode(image, code, QPoint(x, 2600));
            x += code.width() + 200;
        }
        const PixPtr pix = pixOf(image, c.colour);
        // The web-address cases show that a code which is not an EPC payload is passed over. The
        // bad-IBAN case shows that an EPC-shaped code failing its check digits gives nullopt, just
        // as a page with no code does.
        EXPECT_EQ(FindTransferCode(pix.get()), c.payload);
    }
}
