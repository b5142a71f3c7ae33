/*
 * Word-level tests for reading a German letter's head. Text is split into whitespace tokens that
 * keep their byte offsets. Dates are found in numeric, ISO and month-name forms, and a date line
 * is classed by what stands before and after the date. The file also detects postcodes, splits
 * return lines into parts and takes a sender's name from them, and recognizes salutations,
 * information-block labels and subject labels. Words are matched after ASCII-only lowering against
 * fixed word tables; the functions share no state but those static tables.
 */
#include "letter_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string>

namespace nsocr::worker::letter {

// ---- text ----------------------------------------------------------------------------------

std::string lowerAscii(std::string_view s)
{
    // Each char is cast to unsigned char before std::tolower, because passing a negative char (any
    // byte of a multibyte UTF-8 letter) to it is undefined.
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Gives a view into the caller's text, so it is valid only as long as that text lives; all-space
// input gives an empty view.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Each Token holds its text and its begin and end byte offsets into s, with end exclusive: "  12.
// Mai" gives {"12.", 2, 5} and {"Mai", 6, 9}.
std::vector<Token> tokens(std::string_view s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        const std::size_t b = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        // After trailing whitespace the inner loops leave i == b, and this check keeps that empty
        // run out.
        if (i > b)
            out.push_back({s.substr(b, i - b), b, i});
    }
    return out;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s)
{
    // Empty input is false, so an empty piece between two periods never passes as a day, month or
    // year.
    return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// Trailing punctuation a word carries in running text.
std::string_view stripPunct(std::string_view s)
{
    // Periods are kept, so "3." still reaches isDayWithPoint and "Okt." is handled by isMonthName
    // itself.
    while (!s.empty() && std::string_view(",;:)!?\"'").find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return s;
}

}  // namespace

int letterCount(std::string_view s)
{
    // Counts ASCII letters and bytes from 0xC0 up, which start a multibyte UTF-8 character;
    // continuation bytes (0x80 to 0xBF) are not counted, so such a letter counts once.
    int n = 0;
    for (unsigned char c : s)
        if (std::isalpha(c) || c >= 0xC0)  // ASCII letters and the lead bytes of others
            ++n;
    return n;
}

std::string cleanField(std::string_view s)
{
    // Tabs and line breaks become spaces because LetterHeadText parts its fields by TAB and lines
    // by LF, and a field holding either would shift the parts.
    std::string out;
    for (char c : trim(s))
        out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

// ---- dates ---------------------------------------------------------------------------------

namespace {

bool isMonthName(std::string_view word)
{
    static const std::array<std::string_view, 25> kMonths = {
        "januar", "jänner", "februar", "feber", "märz", "maerz", "april", "mai", "juni", "juli",
        "august", "september", "oktober", "november", "dezember", "jan", "feb", "mär", "mrz",
        "apr", "jun", "jul", "aug", "sep", "sept"};
    static const std::array<std::string_view, 3> kMore = {"okt", "nov", "dez"};
    // Trailing punctuation goes first and then one period, since stripPunct keeps periods: "Okt.,"
    // becomes "okt".
    std::string w = lowerAscii(stripPunct(word));
    if (!w.empty() && w.back() == '.')
        w.pop_back();
    // "März" in capitals reads "MÄRZ": its Ä is not lowered by lowerAscii.
    if (w == "m\xc3\x84rz")
        return true;
    return std::find(kMonths.begin(), kMonths.end(), w) != kMonths.end() ||
           std::find(kMore.begin(), kMore.end(), w) != kMore.end();
}

bool isDay(std::string_view s)  // "3" or "03", 1..31
{
    if (!allDigits(s) || s.size() > 2)
        return false;
    // std::stoi cannot fail here: the string was checked to be one or two digits; "03" gives 3.
    const int d = std::stoi(std::string(s));
    return d >= 1 && d <= 31;
}

bool isMonth(std::string_view s)
{
    if (!allDigits(s) || s.size() > 2)
        return false;
    const int m = std::stoi(std::string(s));
    return m >= 1 && m <= 12;
}

bool isYear(std::string_view s)
{
    // Two digits are any year; four must start with 19 or 20: "26" and "2026" pass, "1899" does
    // not.
    return allDigits(s) && (s.size() == 2 || (s.size() == 4 && (s.substr(0, 2) == "19" || s.substr(0, 2) == "20")));
}

// "12.03.2026", "12.3.26" (a trailing period allowed).
bool isNumericDate(std::string_view s)
{
    // Trace "12.3.26,": stripped to "12.3.26", a = 2, b = 4, day "12", month "3", year "26", so
    // true. For "12.03.2026." the year's own trailing period is removed further down.
    s = stripPunct(s);
    const std::size_t a = s.find('.');
    if (a == std::string_view::npos)
        return false;
    const std::size_t b = s.find('.', a + 1);
    if (b == std::string_view::npos)
        return false;
    std::string_view year = s.substr(b + 1);
    if (!year.empty() && year.back() == '.')
        year.remove_suffix(1);
    return isDay(s.substr(0, a)) && isMonth(s.substr(a + 1, b - a - 1)) && isYear(year);
}

bool isIsoDate(std::string_view s)  // "2026-03-12"
{
    s = stripPunct(s);
    // Fixed positions: ten bytes with dashes at 4 and 7, so "2026-3-12" is rejected.
    return s.size() == 10 && s[4] == '-' && s[7] == '-' && isYear(s.substr(0, 4)) && isMonth(s.substr(5, 2)) &&
           isDay(s.substr(8, 2));
}

// "3." as the day before a month: digits and a period.
bool isDayWithPoint(std::string_view s)
{
    return s.size() >= 2 && s.back() == '.' && isDay(s.substr(0, s.size() - 1));
}

// The end of a token's year, its trailing punctuation left out.
std::size_t yearEnd(const Token& t)
{
    // Walks back over the non-digits at the token's end: "2026," with begin 10 and end 15 gives
    // 14, so the span stops at the year's last digit.
    std::size_t e = t.end;
    while (e > t.begin && !isDigit(t.text[e - t.begin - 1]))
        --e;
    return e;
}

}  // namespace

// The first date in a text: numeric ("12.03.2026", "12. 03. 2026"), ISO, or with the month's
// name ("12. März 2026", "3.Mai 2026", "3. Okt. 2026").
std::optional<DateSpan> findDate(std::string_view text)
{
    // Forms are tried token by token, and the first match wins: one token holding the whole date,
    // then day, month and year spaced out, then a month name with a four-digit year, then day and
    // month name glued. For "Berlin, 12. März 2026", at "12." the month name and "2026" follow,
    // and the span runs from the start of "12." to the end of "2026".
    const std::vector<Token> t = tokens(text);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (isNumericDate(t[i].text) || isIsoDate(t[i].text))
            return DateSpan{t[i].begin, yearEnd(t[i])};
        const bool day = isDayWithPoint(t[i].text);
        if (day && i + 2 < t.size() && t[i + 1].text.size() >= 2 && t[i + 1].text.back() == '.' &&
            isMonth(t[i + 1].text.substr(0, t[i + 1].text.size() - 1)) && isYear(stripPunct(t[i + 2].text)))
            return DateSpan{t[i].begin, yearEnd(t[i + 2])};
        if (day && i + 2 < t.size() && isMonthName(t[i + 1].text) && isYear(stripPunct(t[i + 2].text)) &&
            stripPunct(t[i + 2].text).size() == 4)
            return DateSpan{t[i].begin, yearEnd(t[i + 2])};
        // "3.Mai 2026": day and month glued together
        const std::size_t point = t[i].text.find('.');
        // Needs digits before the period and something after it; "12.03.2026" has already been
        // taken by the single-token test above.
        if (point != std::string_view::npos && point > 0 && point + 1 < t[i].text.size() &&
            isDay(t[i].text.substr(0, point)) && isMonthName(t[i].text.substr(point + 1)) && i + 1 < t.size() &&
            isYear(stripPunct(t[i + 1].text)) && stripPunct(t[i + 1].text).size() == 4)
            return DateSpan{t[i].begin, yearEnd(t[i + 1])};
    }
    return std::nullopt;
}

bool isDateLabel(std::string_view label)
{
    // stripPunct drops the colon, so "Datum:" matches "datum".
    std::string l = lowerAscii(stripPunct(trim(label)));
    return l == "datum" || l == "rechnungsdatum" || l == "briefdatum" || l == "date";
}

DateLine dateLine(std::string_view text)
{
    const std::optional<DateSpan> span = findDate(text);
    if (!span)
        return {};
    DateLine out;
    out.date = std::string(text.substr(span->begin, span->end - span->begin));
    const std::string_view after = trim(text.substr(span->end));
    // Anything after the date other than periods, commas, semicolons or a closing parenthesis
    // marks a date inside running text.
    if (!after.empty() && after.find_first_not_of(".,;)") != std::string_view::npos) {
        out.kind = DateKind::Other;
        return out;
    }
    // The kind is chosen by the text before the date: "Musterstadt, 12.03.2026" ends in a comma
    // and "Musterstadt den 12.03.2026" ends in "den", so both are Placed; a colon or more than
    // five words makes the line Other.
    const std::string_view before = trim(text.substr(0, span->begin));
    const std::vector<Token> words = tokens(before);
    const std::string last = words.empty() ? std::string() : lowerAscii(words.back().text);
    if (before.empty())
        out.kind = DateKind::Bare;
    else if (isDateLabel(before))
        out.kind = DateKind::Labelled;
    else if (words.size() <= 5 && before.find(':') == std::string_view::npos &&
             (last == "den" || before.back() == ','))
        out.kind = DateKind::Placed;
    else
        out.kind = DateKind::Other;
    return out;
}

// ---- postcodes, return lines, salutations --------------------------------------------------

// "12345 Musterstadt", "D-12345 Musterstadt", "A-1010 Wien", "CH-8001 Zürich": a postcode and a
// place's name after it. Gives the postcode's token index.
std::optional<std::size_t> postcodeAt(const std::vector<Token>& t)
{
    // The loop stops one token early because a place name must follow the postcode.
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        std::string_view code = t[i].text;
        // A country prefix of one or two characters, starting uppercase, is cut off: "D-12345"
        // becomes "12345" and "CH-8001" becomes "8001".
        if (const std::size_t dash = code.find('-'); dash != std::string_view::npos && dash <= 2 && dash > 0 &&
                                                     std::isupper(static_cast<unsigned char>(code[0])))
            code.remove_prefix(dash + 1);
        // Four or five digits followed by a word with a letter in its first two bytes: "12345
        // Musterstadt" gives 0, while "Postfach 12 34" gives nothing, since "12" is too short.
        if (allDigits(code) && (code.size() == 5 || code.size() == 4) &&
            letterCount(t[i + 1].text.substr(0, std::min<std::size_t>(t[i + 1].text.size(), 2))) > 0)
            return i;
    }
    return std::nullopt;
}

// A line the address field's postcode line can be: it starts with the postcode.
bool startsWithPostcode(std::string_view text)
{
    const std::optional<std::size_t> at = postcodeAt(tokens(text));
    return at && *at == 0;
}

bool startsWithDigit(std::string_view text)
{
    text = trim(text);
    return !text.empty() && isDigit(text.front());
}

// The parts of a return line ("Stadtwerke Musterstadt GmbH · Postfach 12 34 · 12345
// Musterstadt"), parted by its dots, bars or dashes, or by commas where it has none of those.
std::vector<std::string> returnParts(std::string_view text, bool commas)
{
    // Separators are tried in this order, and the first that yields two or more non-empty parts
    // wins; those with spaces around them split only where the mark stands apart, so a hyphen
    // inside a name is kept.
    static const std::array<std::string_view, 14> kSeparators = {
        "\xc2\xb7", "\xe2\x80\xa2", "\xe2\x88\x99", "\xe2\x80\xa7", "|", " - ", " \xe2\x80\x93 ", " \xe2\x80\x94 ",
        " . ", " * ", " \xc2\xbb ", " \xc2\xab ", " + ", " \xc2\xb0 "};
    std::vector<std::string> parts;
    auto splitBy = [&](std::string_view sep) {
        // Each split starts over, so parts holds only the latest separator's result.
        parts.clear();
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = text.find(sep, from);
            const std::string_view part = trim(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
            if (!part.empty())
                parts.emplace_back(part);
            if (at == std::string_view::npos)
                break;
            from = at + sep.size();
        }
    };
    for (std::string_view sep : kSeparators) {
        splitBy(sep);
        if (parts.size() >= 2)
            return parts;
    }
    splitBy(",");
    if (commas && parts.size() >= 3)
        return parts;
    // The result always has at least one element, here the whole trimmed line, so callers may take
    // front().
    return {std::string(trim(text))};
}

namespace {

// A word a street's name starts with before its name proper ("Am Markt", "Unter den Linden").
bool isStreetStart(std::string_view w)
{
    static const std::array<std::string_view, 16> kStarts = {"am", "an", "auf", "im", "in", "zum", "zur", "unter",
                                                             "hinter", "vor", "über", "bei", "alte", "alter", "neue", "neuer"};
    const std::string l = lowerAscii(w);
    return std::find(kStarts.begin(), kStarts.end(), l) != kStarts.end() || l == "\xc3\x9c" "ber";
}

}  // namespace

// The sender's name in a return line: its first part, or where the line has no separators
// (recognition drops a middle dot now and then) what stands before the street or post box.
std::string senderInReturnLine(std::string_view text)
{
    const std::vector<std::string> parts = returnParts(text);
    std::string name = parts.front();
    const std::string lowered = lowerAscii(name);
    // "abs.:" is tested before "abs." so the colon goes with the label; only one label is removed.
    for (std::string_view label : {"absender:", "abs.:", "abs:", "abs."})
        if (lowered.rfind(label, 0) == 0) {
            name = std::string(trim(std::string_view(name).substr(label.size())));
            break;
        }
    if (parts.size() >= 2)
        return name;
    // With no separator the name is cut before the street: for "Stadtwerke GmbH Am Markt 3 12345
    // Musterstadt" the digit "3" is not the postcode, cut steps back to "Markt" and then to "Am",
    // giving "Stadtwerke GmbH". A postcode found first cuts right before it.
    const std::vector<Token> t = tokens(name);
    std::size_t cut = t.size();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::string l = lowerAscii(t[i].text);
        if (l.rfind("postfach", 0) == 0 || l == "postf." || l == "pf") {
            cut = i;
            break;
        }
        if (isDigit(t[i].text.front())) {
            // postcodeAt gives the line's first postcode, so the digit token is a postcode only if
            // it is that one.
            const bool postcode = postcodeAt(t).value_or(t.size()) == i;
            cut = i;
            if (!postcode && i > 0) {
                cut = i - 1;  // the street before its house number
                while (cut > 1 && std::islower(static_cast<unsigned char>(t[cut - 1].text[0])))
                    --cut;  // "den" of "Unter den Linden 5"
                if (cut > 1 && isStreetStart(t[cut - 1].text))
                    --cut;  // "Am Markt 3", "Unter den Linden 5"
            }
            break;
        }
    }
    // A line starting with a digit or post box (cut 0), or one with neither (cut at the end),
    // keeps the whole name; the cut > 1 checks above always leave a token for the name.
    if (cut == 0 || cut == t.size())
        return name;
    std::string_view out = trim(std::string_view(name).substr(0, t[cut].begin));
    // Strips the comma or hyphen left before the street: "Muster GmbH, Am Markt 3" gives "Muster
    // GmbH".
    while (!out.empty() && std::string_view(",-").find(out.back()) != std::string_view::npos)
        out = trim(out.substr(0, out.size() - 1));
    return std::string(out);
}

bool isSalutation(std::string_view text)
{
    const std::vector<Token> t = tokens(text);
    // Lines over 160 bytes are taken as running text, not a salutation.
    if (t.empty() || text.size() > 160)
        return false;
    const std::string first = lowerAscii(stripPunct(t[0].text));
    const std::string second = t.size() > 1 ? lowerAscii(stripPunct(t[1].text)) : std::string();
    // After "sehr", any second word starting with "ge" or "verehr" is accepted.
    if (first == "sehr")
        return second.rfind("geehr", 0) == 0 || second.rfind("verehr", 0) == 0 || second.rfind("ge", 0) == 0;
    if (first == "liebe" || first == "lieber" || first == "liebes" || first == "liebe,")
        return second.rfind("gr", 0) != 0 && !second.empty();  // "Liebe Grüße" closes a letter
    if (first == "guten")
        return second == "tag" || second == "morgen" || second == "abend";
    if (first == "grüß" || first == "gruss")
        return second == "gott";
    return first == "hallo" || first == "moin" || first == "servus" || first == "hi" || first == "grüezi" ||
           first == "werte" || first == "geehrte" || first == "geehrter";
}

// An information block's line: a label and its value ("Ihr Zeichen: ab", "Telefon 030 1234").
bool isInfoLine(std::string_view text)
{
    // Labels match as prefixes of the lowered line, so "sachbearbeit" also covers longer words
    // that start with it.
    static const std::array<std::string_view, 20> kLabels = {
        "ihr zeichen", "ihre zeichen", "unser zeichen", "ihre nachricht", "unsere nachricht", "ihr schreiben",
        "kundennummer", "kunden-nr", "kundennr", "vertragsnummer", "vertragskonto", "aktenzeichen", "az.",
        "telefon", "tel.", "telefax", "fax", "e-mail", "durchwahl", "sachbearbeit"};
    const std::string l = lowerAscii(trim(text));
    for (std::string_view label : kLabels)
        if (l.rfind(label, 0) == 0)
            return true;
    return false;
}

std::string withoutSubjectLabel(std::string_view text)
{
    text = trim(text);
    const std::string l = lowerAscii(text);
    // Longer labels come before their shorter forms so a colon goes with the label; the label must
    // end the text or be followed by a non-letter, so "Betreffend" keeps its text. lowerAscii
    // keeps the byte length, so label.size() indexes text as well.
    for (std::string_view label : {"betreff:", "betrifft:", "betr.:", "betr:", "betr.", "betreff", "betrifft"})
        if (l.rfind(label, 0) == 0 && (l.size() == label.size() || !std::isalpha(static_cast<unsigned char>(l[label.size()]))))
            return std::string(trim(text.substr(label.size())));
    return std::string(text);
}

bool hasSubjectLabel(std::string_view text)
{
    // A label was removed exactly when the result is shorter than the trimmed text; "Betreff:"
    // alone gives an empty result and true.
    return withoutSubjectLabel(text).size() != trim(text).size();
}

}  // namespace nsocr::worker::letter
