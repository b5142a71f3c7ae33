// What the words of a letter's head say, apart from where they stand: dates as German letters
// print them, postcodes, return lines, salutations, information block labels, the subject's
// label. Plain C++ on UTF-8 text (case is folded for ASCII letters only).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nsocr::worker::letter {

std::string lowerAscii(std::string_view s);
std::string_view trim(std::string_view s);

struct Token {
    std::string_view text;
    std::size_t begin, end;  // byte offsets in the string split
};

// The text's words, parted by white space.
std::vector<Token> tokens(std::string_view s);
// Letters in a text: ASCII letters and the lead bytes of others.
int letterCount(std::string_view s);
// Trimmed, each TAB, CR and LF made a space.
std::string cleanField(std::string_view s);

struct DateSpan {
    std::size_t begin, end;  // bytes of the date as printed
};

// The first date in a text: numeric ("12.03.2026", "12. 03. 2026", "12.3.26"), ISO
// ("2026-03-12"), or with the month's name ("12. März 2026", "3.Mai 2026", "3. Okt. 2026").
std::optional<DateSpan> findDate(std::string_view text);

enum class DateKind { None, Labelled, Placed, Bare, Other };

// A line that is a date and what stands before it: "Datum: ..." (labelled), "Berlin, den ..."
// (placed), the date alone (bare), or something else ("Ihre Nachricht vom ...", a date inside a
// sentence); None without a date.
struct DateLine {
    DateKind kind = DateKind::None;
    std::string date;  // as printed
};

DateLine dateLine(std::string_view text);
// "Datum", "Rechnungsdatum", "Briefdatum" (with or without a colon).
bool isDateLabel(std::string_view label);

// "12345 Musterstadt", "D-12345 Musterstadt", "A-1010 Wien", "CH-8001 Zürich": the index of the
// first token that is a postcode with a place's name after it.
std::optional<std::size_t> postcodeAt(const std::vector<Token>& t);
bool startsWithPostcode(std::string_view text);
bool startsWithDigit(std::string_view text);

// The parts of a return line ("Stadtwerke Musterstadt GmbH · Postfach 12 34 · 12345
// Musterstadt"), parted by its dots, bars or dashes, or (with `commas`) by commas where it has
// none of those and they give three parts at least; the whole line where nothing parts it.
std::vector<std::string> returnParts(std::string_view text, bool commas = true);
// The sender's name in a return line: its first part (without an "Abs.:" label), or where the
// line has no separators (recognition drops a middle dot now and then) what stands before the
// street or post box.
std::string senderInReturnLine(std::string_view text);

// "Sehr geehrte ...", "Liebe ..." (not "Liebe Grüße"), "Hallo ...", "Guten Tag ...", and a few
// more.
bool isSalutation(std::string_view text);
// A line of an information block: "Ihr Zeichen: ...", "Telefon 030 1234", "Kundennummer: ...".
bool isInfoLine(std::string_view text);
// The subject without its "Betreff:", "Betrifft:" or "Betr.:" label.
std::string withoutSubjectLabel(std::string_view text);
bool hasSubjectLabel(std::string_view text);

}  // namespace nsocr::worker::letter
