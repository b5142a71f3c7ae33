#include "scanner_names.h"

#include <gtest/gtest.h>

using nsocr::decodeSaneString;
using nsocr::joinScannerNames;

using VendorModel = std::vector<std::pair<std::string, std::string>>;

TEST(ScannerNames, JoinedAsTheListIsSplitAgain)
{
    const struct {
        const char* name;
        VendorModel devices;
        std::u16string names;
    } cases[] = {
        {"no devices", {}, u""},
        {"one device", {{"Noname", "PNM file reader"}}, u"Noname PNM file reader"},
        {"in discovery order", {{"B", "2"}, {"A", "1"}, {"B", "2"}}, u"B 2,A 1,B 2"},
        {"comma inside a name", {{"Acme, Inc.", "Scan,Jet 5"}}, u"Acme  Inc. Scan Jet 5"},
        {"name of commas only", {{",", ","}, {"x", "y"}}, u"   ,x y"},
        {"control characters", {{"A\tB", "C\nD"}}, u"A B C D"},
        {"empty vendor", {{"", "Model"}}, u"Model"},
        {"empty model", {{"Vendor", ""}}, u"Vendor"},
        {"nothing to say, last entry kept", {{"A", "1"}, {"", ""}}, u"A 1,Scanner"},
        {"nothing to say, middle entry kept", {{"", ""}, {"A", "1"}}, u"Scanner,A 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joinScannerNames(c.devices), c.names);
    }
}

TEST(ScannerNames, Utf8WhenValidElseLatin1)
{
    const struct {
        const char* name;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"ASCII", "HP", u"HP"},
        {"UTF-8 umlaut", "Ger\xC3\xA4t", u"Gerät"},
        {"UTF-8 beyond the BMP", "\xF0\x9F\x96\xA8", u"\U0001F5A8"},
        {"Latin-1 umlaut", "Ger\xE4t", u"Gerät"},
        {"Latin-1 sharp s at the end", "Gro\xDF", u"Groß"},
        {"truncated sequence", "\xC3", u"\u00C3"},
        {"overlong slash", "\xC0\xAF", u"\u00C0\u00AF"},
        {"encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
        {"valid then invalid: all Latin-1", "\xC3\xA4\xE4", u"\u00C3\u00A4\u00E4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeSaneString(c.bytes), c.text);
    }
}

TEST(ScannerNames, EncodingDecidedPerString)
{
    EXPECT_EQ(joinScannerNames({{"M\xFCller", "Ger\xC3\xA4t"}}), u"Müller Gerät");
}
