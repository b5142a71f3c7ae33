// A bill's transfer code as the sentence the program speaks: whom to pay, the IBAN in groups
// of four, the amount in German form and the purpose, each part only where the code has it.
#include "transfer_code.h"

#include "test_env.h"

#include <gtest/gtest.h>

namespace {

const char* const kIban = "DE89370400440532013000";

}  // namespace

TEST(TransferSentence, SaysWhatTheCodeHolds)
{
    const struct {
        const char* name;
        QString payload;
        QString sentence;
    } cases[] = {
        {"version 001 with a BIC",
         QStringLiteral("BCD\n001\n1\nSCT\nCOBADEFFXXX\nStadtwerke Müllheim GmbH\n%1\nEUR1234.56\n\n\nRechnung 4711").arg(kIban),
         QStringLiteral("Überweisungscode: an Stadtwerke Müllheim GmbH, IBAN DE89 3704 0044 0532 0130 00, "
                        "1.234,56 Euro, Verwendungszweck Rechnung 4711.")},
        {"version 002 without a BIC",
         QStringLiteral("BCD\n002\n1\nSCT\n\nFinanzamt Kassel\n%1\nEUR114\n\n\nSteuernummer 026 123 45678").arg(kIban),
         QStringLiteral("Überweisungscode: an Finanzamt Kassel, IBAN DE89 3704 0044 0532 0130 00, 114,00 Euro, "
                        "Verwendungszweck Steuernummer 026 123 45678.")},
        {"no amount",
         QStringLiteral("BCD\n002\n1\nSCT\n\nTierheim Nord e.V.\n%1\n\n\n\nSpende").arg(kIban),
         QStringLiteral("Überweisungscode: an Tierheim Nord e.V., IBAN DE89 3704 0044 0532 0130 00, "
                        "Verwendungszweck Spende.")},
        {"a reference in place of a text",
         QStringLiteral("BCD\n002\n1\nSCT\n\nEnergie AG\n%1\nEUR0.5\nELEC\nRF18539007547034").arg(kIban),
         QStringLiteral("Überweisungscode: an Energie AG, IBAN DE89 3704 0044 0532 0130 00, 0,50 Euro, "
                        "Verwendungszweck RF18539007547034.")},
        {"the text before the reference",
         QStringLiteral("BCD\n002\n1\nSCT\n\nEnergie AG\n%1\nEUR7.05\n\nRF18539007547034\nAbschlag Mai").arg(kIban),
         QStringLiteral("Überweisungscode: an Energie AG, IBAN DE89 3704 0044 0532 0130 00, 7,05 Euro, "
                        "Verwendungszweck Abschlag Mai.")},
        {"neither amount nor purpose",
         QStringLiteral("BCD\n002\n1\nSCT\n\nMax Mustermann\nNO9386011117947\n\n\n\n\nnur ein Hinweis"),
         QStringLiteral("Überweisungscode: an Max Mustermann, IBAN NO93 8601 1117 947.")},
        // The worker has made the code's ISO-8859-1 text UTF-8; its field still says 2.
        {"ISO-8859-1 umlauts in the name",
         QStringLiteral("BCD\r\n001\r\n2\r\nSCT\r\nCOBADEFFXXX\r\nMüllerei Köhler & Söhne\r\n%1\r\nEUR999999999.99\r\n").arg(kIban),
         QStringLiteral("Überweisungscode: an Müllerei Köhler & Söhne, IBAN DE89 3704 0044 0532 0130 00, "
                        "999.999.999,99 Euro.")},
        {"a purpose ending in a full stop ends the sentence",
         QStringLiteral("BCD\n002\n1\nSCT\n\nPraxis Dr. Weber\n%1\nEUR80\n\n\nRechnung Nr. 12.").arg(kIban),
         QStringLiteral("Überweisungscode: an Praxis Dr. Weber, IBAN DE89 3704 0044 0532 0130 00, 80,00 Euro, "
                        "Verwendungszweck Rechnung Nr. 12.")},
        {"a bad IBAN checksum",
         QStringLiteral("BCD\n002\n1\nSCT\n\nMax Mustermann\nDE89370400440532013001\nEUR10"), QString()},
        {"version 001 without its BIC",
         QStringLiteral("BCD\n001\n1\nSCT\n\nMax Mustermann\n%1\nEUR10").arg(kIban), QString()},
        {"junk", QStringLiteral("https://example.org/zahlen?betrag=10"), QString()},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TransferSentence(c.payload), c.sentence);
    }
}
