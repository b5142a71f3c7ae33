// Where German sentences end: the cases a full stop does not end one (abbreviations,
// initials, ordinals, dates, times, numbers, § references), and the ones where it does
// although a capital or a quote follows.
#include "sentence_splitter.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

struct SplitCase {
    const char* name;
    const char* text;
    std::vector<const char*> sentences;
};

const SplitCase kSplits[] = {
    {"plain sentences", "Guten Tag! Wie geht es Ihnen? Gut.", {"Guten Tag!", "Wie geht es Ihnen?", "Gut."}},
    {"blanks around", "  Erster Satz.  Zweiter Satz.\r\n ", {"Erster Satz.", "Zweiter Satz."}},
    {"zum Beispiel spaced", "Das gilt z. B. für Mieter. Sonst nicht.", {"Das gilt z. B. für Mieter.", "Sonst nicht."}},
    {"zum Beispiel closed", "Das gilt z.B. Mietern gegenüber. Sonst nicht.",
     {"Das gilt z.B. Mietern gegenüber.", "Sonst nicht."}},
    {"title before a name", "Bitte wenden Sie sich an Dr. Weber. Er hilft.", {"Bitte wenden Sie sich an Dr. Weber.", "Er hilft."}},
    {"number sign", "Das Formular Nr. 5 fehlt. Bitte nachreichen.", {"Das Formular Nr. 5 fehlt.", "Bitte nachreichen."}},
    {"paragraph reference", "Nach § 5 Abs. 2 Satz 1 BGB gilt das. Ende.", {"Nach § 5 Abs. 2 Satz 1 BGB gilt das.", "Ende."}},
    {"article of a law before a number", "Siehe Art. 3 GG. Die Art. Sie ist neu.",
     {"Siehe Art. 3 GG.", "Die Art.", "Sie ist neu."}},
    {"law cited after ff.", "Es gelten §§ 5 ff. BGB. Das ist klar.", {"Es gelten §§ 5 ff. BGB.", "Das ist klar."}},
    {"initial of a name", "Es schrieb Thomas M. Weber. Er ist Arzt.", {"Es schrieb Thomas M. Weber.", "Er ist Arzt."}},
    {"abbreviation capitalised at the start", "Vgl. Anlage 3. Danke.", {"Vgl. Anlage 3.", "Danke."}},
    {"usw. ends a sentence", "Wir brauchen Stifte, Papier usw. Die Liste folgt.",
     {"Wir brauchen Stifte, Papier usw.", "Die Liste folgt."}},
    {"usw. before lower case", "Stifte, Papier usw. sind da.", {"Stifte, Papier usw. sind da."}},
    {"u. Ä. ends a list", "Es gab Tee, Kaffee u. Ä. Dann gingen wir.", {"Es gab Tee, Kaffee u. Ä.", "Dann gingen wir."}},
    {"ordinal before a month", "Wir kommen am 3. Oktober. Bis dann.", {"Wir kommen am 3. Oktober.", "Bis dann."}},
    {"ordinal before an abbreviated month", "Frist: 15. Okt. 2026. Danke.", {"Frist: 15. Okt. 2026.", "Danke."}},
    {"ordinal after an article", "Der 2. Weltkrieg endete 1945. Danach kam der Frieden.",
     {"Der 2. Weltkrieg endete 1945.", "Danach kam der Frieden."}},
    {"ordinal before a known noun", "Sie wohnt im 4. Stock. Der Aufzug fehlt.", {"Sie wohnt im 4. Stock.", "Der Aufzug fehlt."}},
    {"sentence ending in a number", "Die Zahl stieg auf 12. Die Polizei ermittelt.",
     {"Die Zahl stieg auf 12.", "Die Polizei ermittelt."}},
    {"sentence ending in a year", "Das war im Jahr 2026. Jahr für Jahr kamen mehr.",
     {"Das war im Jahr 2026.", "Jahr für Jahr kamen mehr."}},
    {"amount with thousands", "Er zahlte 1.000. Das war viel.", {"Er zahlte 1.000.", "Das war viel."}},
    {"numbered item", "1. Die Miete ist zu zahlen. 2. Die Kaution folgt.", {"1. Die Miete ist zu zahlen.", "2. Die Kaution folgt."}},
    {"date", "Der Termin ist am 13.12.2026 um 10 Uhr. Bitte pünktlich.",
     {"Der Termin ist am 13.12.2026 um 10 Uhr.", "Bitte pünktlich."}},
    {"spaced date", "Geboren am 5. 10. 1950 in Köln. Er starb später.", {"Geboren am 5. 10. 1950 in Köln.", "Er starb später."}},
    {"time", "Wir beginnen um 14.30 Uhr. Kaffee gibt es.", {"Wir beginnen um 14.30 Uhr.", "Kaffee gibt es."}},
    {"decimal numbers", "Der Wert liegt bei 3.5 bzw. 3,7 Prozent. Gut.", {"Der Wert liegt bei 3.5 bzw. 3,7 Prozent.", "Gut."}},
    {"ellipsis before a capital", "Er zögerte … Dann ging er.", {"Er zögerte …", "Dann ging er."}},
    {"three dots before a capital", "Er zögerte... Dann ging er.", {"Er zögerte...", "Dann ging er."}},
    {"ellipsis before lower case", "Er sagte … nichts. Gut.", {"Er sagte … nichts.", "Gut."}},
    {"omission in a quotation", "Er schrieb: „Wir […] Kommen morgen.“ Gut.", {"Er schrieb: „Wir […] Kommen morgen.“", "Gut."}},
    {"closing quote belongs to the sentence", "„Komm.“ Er ging.", {"„Komm.“", "Er ging."}},
    {"guillemets", "»Wohin?« Sie schwieg.", {"»Wohin?«", "Sie schwieg."}},
    {"question in speech before its verb", "„Wohin?“ fragte sie. Er schwieg.", {"„Wohin?“ fragte sie.", "Er schwieg."}},
    {"speech with comma", "„Komm!“, rief er. Sie kam.", {"„Komm!“, rief er.", "Sie kam."}},
    {"bracket closes the sentence", "(Siehe oben.) Dann weiter.", {"(Siehe oben.)", "Dann weiter."}},
    {"acronym before the full stop", "Das zahlt die GmbH. Die AG nicht.", {"Das zahlt die GmbH.", "Die AG nicht."}},
    {"several marks", "Wirklich?! Ja.", {"Wirklich?!", "Ja."}},
    {"web address and e-mail", "Siehe www.pagevox.de oder info@pagevox.de. Danke.",
     {"Siehe www.pagevox.de oder info@pagevox.de.", "Danke."}},
    {"line break ends a heading", "Einleitung\nDer Text beginnt.", {"Einleitung", "Der Text beginnt."}},
    {"no end mark at the end", "Erster Satz. Ohne Punkt", {"Erster Satz.", "Ohne Punkt"}},
    {"only blanks", " \r\n ", {}},
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, EndsWhereTheGermanSentenceEnds)
{
    const QString text = QString::fromUtf8(GetParam().text);
    QStringList got;
    for (const SentenceSpan& s : SplitSentences(text))
        got << text.mid(s.start, s.length);
    QStringList expected;
    for (const char* s : GetParam().sentences)
        expected << QString::fromUtf8(s);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Sentences, Split, ::testing::ValuesIn(kSplits), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
});

}  // namespace
