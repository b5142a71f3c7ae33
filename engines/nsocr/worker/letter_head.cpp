#include "letter_head.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>
#include <tuple>

namespace nsocr::worker {
namespace {

// Where DIN 5008 puts the address field (forms A and B together, with room for letters that
// follow it loosely and for a scanner's offset), in millimetres from the page's top left.
constexpr double kFieldLeftMin = 8, kFieldLeftMax = 55;
constexpr double kFieldTopMin = 18, kFieldTopMax = 120;
constexpr double kFieldWidthMax = 100;   // the field is 85 mm wide
constexpr double kFieldMedianWidthMax = 65;  // its lines are mostly short
constexpr std::size_t kFieldLinesMax = 9;
constexpr double kFieldAimTop = 50;      // between form A's and form B's first address line
constexpr double kAlignMm = 5;           // lines of one column start within this of each other
// A line's words further apart than this (and than 1.5 line heights) stand in two columns.
constexpr double kColumnGapMm = 6;
// Two pieces of one printed line the layout parted, at most this far apart.
constexpr double kJoinGapMm = 4;
// The return line stands at most this far above the address field's first line.
constexpr double kReturnGapMm = 16;
// Without a salutation the date and subject are looked for this far below the address field.
constexpr double kBelowFieldMm = 50;
// A page turned further than this (radians, 5 degrees) is not turned back.
constexpr double kMaxSkew = 0.0873;

struct Word {
    std::string text;
    double left, top, right, bottom;  // millimetres
};

// A run of words on one printed line of one column: a layout line, a part of one that spans
// two columns, or two layout lines that one printed line was parted into.
struct Piece {
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;  // millimetres
    double size = 0;
    bool bold = false;
    std::vector<std::size_t> lines;  // its layout lines
    std::vector<Word> words;
    double height() const { return bottom - top; }
    double width() const { return right - left; }
};

// ---- text ----------------------------------------------------------------------------------

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

struct Token {
    std::string_view text;
    std::size_t begin, end;  // byte offsets in the string split
};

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
        if (i > b)
            out.push_back({s.substr(b, i - b), b, i});
    }
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// Trailing punctuation a word carries in running text.
std::string_view stripPunct(std::string_view s)
{
    while (!s.empty() && std::string_view(",;:)!?\"'").find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return s;
}

int letterCount(std::string_view s)
{
    int n = 0;
    for (unsigned char c : s)
        if (std::isalpha(c) || c >= 0xC0)  // ASCII letters and the lead bytes of others
            ++n;
    return n;
}

std::string cleanField(std::string_view s)
{
    std::string out;
    for (char c : trim(s))
        out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

// ---- dates ---------------------------------------------------------------------------------

struct DateSpan {
    std::size_t begin, end;  // bytes of the date as printed
};

bool isMonthName(std::string_view word)
{
    static const std::array<std::string_view, 25> kMonths = {
        "januar", "jänner", "februar", "feber", "märz", "maerz", "april", "mai", "juni", "juli",
        "august", "september", "oktober", "november", "dezember", "jan", "feb", "mär", "mrz",
        "apr", "jun", "jul", "aug", "sep", "sept"};
    static const std::array<std::string_view, 3> kMore = {"okt", "nov", "dez"};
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
    return allDigits(s) && (s.size() == 2 || (s.size() == 4 && (s.substr(0, 2) == "19" || s.substr(0, 2) == "20")));
}

// "12.03.2026", "12.3.26" (a trailing period allowed).
bool isNumericDate(std::string_view s)
{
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
    std::size_t e = t.end;
    while (e > t.begin && !isDigit(t.text[e - t.begin - 1]))
        --e;
    return e;
}

// The first date in a text: numeric ("12.03.2026", "12. 03. 2026"), ISO, or with the month's
// name ("12. März 2026", "3.Mai 2026", "3. Okt. 2026").
std::optional<DateSpan> findDate(std::string_view text)
{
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
        if (point != std::string_view::npos && point > 0 && point + 1 < t[i].text.size() &&
            isDay(t[i].text.substr(0, point)) && isMonthName(t[i].text.substr(point + 1)) && i + 1 < t.size() &&
            isYear(stripPunct(t[i + 1].text)) && stripPunct(t[i + 1].text).size() == 4)
            return DateSpan{t[i].begin, yearEnd(t[i + 1])};
    }
    return std::nullopt;
}

enum class DateKind { None, Labelled, Placed, Bare, Other };

// A piece that is a date and what stands before it: "Datum: ..." (labelled), "Berlin, den ..."
// (placed), the date alone (bare), or something else ("Ihre Nachricht vom ...").
struct DateLine {
    DateKind kind = DateKind::None;
    std::string date;
};

bool isDateLabel(std::string_view label)
{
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
    if (!after.empty() && after.find_first_not_of(".,;)") != std::string_view::npos) {
        out.kind = DateKind::Other;
        return out;
    }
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
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        std::string_view code = t[i].text;
        if (const std::size_t dash = code.find('-'); dash != std::string_view::npos && dash <= 2 && dash > 0 &&
                                                     std::isupper(static_cast<unsigned char>(code[0])))
            code.remove_prefix(dash + 1);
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
std::vector<std::string> returnParts(std::string_view text, bool commas = true)
{
    static const std::array<std::string_view, 14> kSeparators = {
        "\xc2\xb7", "\xe2\x80\xa2", "\xe2\x88\x99", "\xe2\x80\xa7", "|", " - ", " \xe2\x80\x93 ", " \xe2\x80\x94 ",
        " . ", " * ", " \xc2\xbb ", " \xc2\xab ", " + ", " \xc2\xb0 "};
    std::vector<std::string> parts;
    auto splitBy = [&](std::string_view sep) {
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
    return {std::string(trim(text))};
}

// A return line: the sender's name and address on one line, parted by separators, or set
// smaller than the address below it. Parted by commas only, it needs a postcode too
// ("Müller, Meier, Schulze GbR" is a recipient).
bool isReturnLine(const Piece& p, double fieldSize)
{
    const std::vector<Token> t = tokens(p.text);
    const std::optional<std::size_t> code = postcodeAt(t);
    const std::size_t parts = returnParts(p.text, false).size();
    if (parts >= 2)
        return parts >= 3 || code;
    if (returnParts(p.text).size() >= 3)
        return code.has_value();
    const bool small = fieldSize > 0 && p.size > 0 && p.size <= fieldSize * 0.85;
    return code && *code > 0 && (small || t.size() >= 5);
}

const std::array<std::string_view, 28> kStreetEnds = {
    "str.", "straße", "strasse", "weg", "platz", "allee", "gasse", "ring", "damm", "ufer", "chaussee",
    "markt", "steig", "pfad", "berg", "hof", "feld", "graben", "kamp", "stieg", "twiete", "promenade",
    "park", "brücke", "tor", "wall", "höhe", "garten"};

bool isStreetWord(std::string_view w)
{
    const std::string l = lowerAscii(stripPunct(w));
    for (std::string_view end : kStreetEnds)
        if (l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0)
            return true;
    return false;
}

// The sender's name in a return line: its first part, or where the line has no separators
// (recognition drops a middle dot now and then) what stands before the street or post box.
std::string senderInReturnLine(std::string_view text)
{
    const std::vector<std::string> parts = returnParts(text);
    std::string name = parts.front();
    const std::string lowered = lowerAscii(name);
    for (std::string_view label : {"absender:", "abs.:", "abs:", "abs."})
        if (lowered.rfind(label, 0) == 0) {
            name = std::string(trim(std::string_view(name).substr(label.size())));
            break;
        }
    if (parts.size() >= 2)
        return name;
    const std::vector<Token> t = tokens(name);
    std::size_t cut = t.size();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::string l = lowerAscii(t[i].text);
        if (l.rfind("postfach", 0) == 0 || l == "postf." || l == "pf") {
            cut = i;
            break;
        }
        if (isDigit(t[i].text.front())) {
            const bool postcode = postcodeAt(t).value_or(t.size()) == i;
            cut = i;
            if (!postcode && i > 0) {
                cut = i - 1;  // the street before its house number
                while (cut > 1 && !isStreetWord(t[cut].text) && std::islower(static_cast<unsigned char>(t[cut - 1].text[0])))
                    --cut;  // "Unter den Linden 5"
            }
            break;
        }
    }
    if (cut == 0 || cut == t.size())
        return name;
    std::string_view out = trim(std::string_view(name).substr(0, t[cut].begin));
    while (!out.empty() && std::string_view(",-").find(out.back()) != std::string_view::npos)
        out = trim(out.substr(0, out.size() - 1));
    return std::string(out);
}

bool isSalutation(std::string_view text)
{
    const std::vector<Token> t = tokens(text);
    if (t.empty() || text.size() > 160)
        return false;
    const std::string first = lowerAscii(stripPunct(t[0].text));
    const std::string second = t.size() > 1 ? lowerAscii(stripPunct(t[1].text)) : std::string();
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
    for (std::string_view label : {"betreff:", "betrifft:", "betr.:", "betr:", "betr.", "betreff", "betrifft"})
        if (l.rfind(label, 0) == 0 && (l.size() == label.size() || !std::isalpha(static_cast<unsigned char>(l[label.size()]))))
            return std::string(trim(text.substr(label.size())));
    return std::string(text);
}

bool hasSubjectLabel(std::string_view text)
{
    return withoutSubjectLabel(text).size() != trim(text).size();
}

// ---- pieces --------------------------------------------------------------------------------

bool hasBox(const Box& b) { return b.right > b.left && b.bottom > b.top; }

// Page units to upright millimetres: a page that lies turned by a degree or two (a photo, a
// skewed scan) is turned back around its centre, each box keeping its size.
struct Upright {
    double perMm = 1, cos = 1, sin = 0, cx = 0, cy = 0;

    Box operator()(const Box& b) const
    {
        const double x = (b.left + b.right) / 2 - cx, y = (b.top + b.bottom) / 2 - cy;
        const double ux = cx + x * cos + y * sin, uy = cy - x * sin + y * cos;
        const double hw = (b.right - b.left) / 2, hh = (b.bottom - b.top) / 2;
        return {(ux - hw) / perMm, (uy - hh) / perMm, (ux + hw) / perMm, (uy + hh) / perMm};
    }
};

// A page's skew in radians, clockwise: the median slope of its longer lines' words.
double skewOf(const PageLayout& layout, double perMm)
{
    std::vector<double> slopes;
    for (const LayoutLine& line : layout.lines) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, lo = 1e18, hi = -1e18;
        for (const PageWord& w : line.words) {
            if (!hasBox(w.box))
                continue;
            const double x = (w.box.left + w.box.right) / 2, y = (w.box.top + w.box.bottom) / 2;
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (n < 3 || hi - lo < 30 * perMm)
            continue;
        const double d = n * sxx - sx * sx;
        if (d > 0)
            slopes.push_back(std::atan((n * sxy - sx * sy) / d));
    }
    if (slopes.size() < 3)
        return 0;
    std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
    const double skew = slopes[slopes.size() / 2];
    return std::abs(skew) <= kMaxSkew ? skew : 0;
}

Piece pieceOf(const LayoutLine& line, std::size_t index, const std::vector<Word>& words, const Upright& upright)
{
    Piece p;
    p.size = line.size;
    p.bold = line.bold;
    p.lines = {index};
    if (words.empty()) {
        p.text = std::string(trim(line.text));
        const Box b = upright(line.box);
        p.left = b.left;
        p.top = b.top;
        p.right = b.right;
        p.bottom = b.bottom;
        return p;
    }
    p.words = words;
    p.left = p.top = 1e18;
    p.right = p.bottom = -1e18;
    for (const Word& w : words) {
        if (!p.text.empty())
            p.text += ' ';
        p.text += w.text;
        p.left = std::min(p.left, w.left);
        p.top = std::min(p.top, w.top);
        p.right = std::max(p.right, w.right);
        p.bottom = std::max(p.bottom, w.bottom);
    }
    return p;
}

// A line's pieces: one, or one per column where its words stand far apart (an address line and
// an information block's line read as one).
void addPieces(const LayoutLine& line, std::size_t index, const Upright& upright, std::vector<Piece>& out)
{
    std::vector<Word> words;
    for (const PageWord& w : line.words)
        if (hasBox(w.box) && !trim(w.text).empty()) {
            const Box b = upright(w.box);
            words.push_back({std::string(trim(w.text)), b.left, b.top, b.right, b.bottom});
        }
    if (words.empty()) {
        if (hasBox(line.box) && !trim(line.text).empty())
            out.push_back(pieceOf(line, index, {}, upright));
        return;
    }
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
    double height = 0;
    for (const Word& w : words)
        height = std::max(height, w.bottom - w.top);
    const double gap = std::max(kColumnGapMm, 1.5 * height);
    std::vector<Word> part;
    for (Word& w : words) {
        if (!part.empty() && w.left - part.back().right > gap) {
            out.push_back(pieceOf(line, index, part, upright));
            part.clear();
        }
        part.push_back(std::move(w));
    }
    out.push_back(pieceOf(line, index, part, upright));
}

bool sameRow(const Piece& a, const Piece& b)
{
    const double overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return overlap >= 0.5 * std::min(a.height(), b.height());
}

// Joins pieces of one printed line that the layout gave as two lines.
std::vector<Piece> joinParted(std::vector<Piece> pieces)
{
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.left < b.left; });
    std::vector<Piece> out;
    for (Piece& p : pieces) {
        auto into = std::find_if(out.begin(), out.end(), [&](const Piece& q) {
            const double gap = p.left - q.right;
            return sameRow(q, p) && gap >= -1 && gap <= std::min(kJoinGapMm, 1.2 * q.height());
        });
        if (into == out.end()) {
            out.push_back(std::move(p));
            continue;
        }
        into->text += ' ' + p.text;
        into->right = std::max(into->right, p.right);
        into->top = std::min(into->top, p.top);
        into->bottom = std::max(into->bottom, p.bottom);
        into->size = std::max(into->size, p.size);
        into->bold = into->bold && p.bold;
        into->lines.insert(into->lines.end(), p.lines.begin(), p.lines.end());
        into->words.insert(into->words.end(), p.words.begin(), p.words.end());
    }
    std::sort(out.begin(), out.end(), [](const Piece& a, const Piece& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return out;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// ---- the address field ---------------------------------------------------------------------

struct Field {
    std::optional<std::size_t> returnLine;  // piece index
    std::vector<std::size_t> lines;         // piece indices of the recipient's lines
    double top = 0, bottom = 0, left = 0, right = 0;
    double score = 0;
};

// Runs of left-aligned, closely set pieces in the page's left part: what an address field is
// looked for in. A piece joins the run whose column it starts in (another column beside it, an
// information block reaching into the left half, does not part a run).
std::vector<std::vector<std::size_t>> leftRuns(const std::vector<Piece>& pieces, double widthMm, double lineH)
{
    std::vector<std::vector<std::size_t>> runs;
    std::vector<std::size_t> open;  // indices into runs still taking pieces
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.left > widthMm * 0.45)
            continue;
        // runs that ended above this piece take no more
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [&](std::size_t r) { return p.top - pieces[runs[r].back()].bottom > 1.6 * lineH; }),
                   open.end());
        const auto run = std::find_if(open.begin(), open.end(),
                                      [&](std::size_t r) { return std::abs(p.left - pieces[runs[r].front()].left) <= kAlignMm; });
        if (run != open.end()) {
            runs[*run].push_back(i);
        } else {
            open.push_back(runs.size());
            runs.push_back({i});
        }
    }
    return runs;
}

// A postal address: two to nine lines, short and ragged (not a column of justified text),
// ending with the postcode line or the postcode line and a country, one line only starting
// with a digit (a table's rows all do).
bool isAddress(const std::vector<Piece>& pieces, const std::vector<std::size_t>& lines)
{
    if (lines.size() < 2 || lines.size() > kFieldLinesMax)
        return false;
    std::vector<double> widths;
    double rightMin = 1e18, rightMax = -1e18;
    int digitStarts = 0;
    for (std::size_t i : lines) {
        const Piece& p = pieces[i];
        if (p.width() > kFieldWidthMax)
            return false;
        widths.push_back(p.width());
        rightMin = std::min(rightMin, p.right);
        rightMax = std::max(rightMax, p.right);
        digitStarts += startsWithDigit(p.text) ? 1 : 0;
    }
    if (median(widths) > kFieldMedianWidthMax || digitStarts > 1)
        return false;
    if (lines.size() >= 3 && rightMax - rightMin < 3)
        return false;
    const std::size_t n = lines.size();
    return startsWithPostcode(pieces[lines[n - 1]].text) || startsWithPostcode(pieces[lines[n - 2]].text);
}

std::optional<Field> fieldOf(const std::vector<Piece>& pieces, std::vector<std::size_t> run)
{
    Field f;
    std::vector<double> sizes;
    for (std::size_t i : run)
        sizes.push_back(pieces[i].size);
    const double size = median(sizes);
    if (run.size() >= 3 && isReturnLine(pieces[run.front()], size)) {
        f.returnLine = run.front();
        run.erase(run.begin());
    }
    if (!isAddress(pieces, run))
        return std::nullopt;
    const Piece& first = pieces[run.front()];
    if (!f.returnLine) {
        // a return line set apart by the empty lines of the field's note zone
        for (std::size_t i = run.front(); i-- > 0;) {
            const Piece& p = pieces[i];
            if (first.top - p.bottom > kReturnGapMm)
                break;
            if (std::abs(p.left - first.left) <= 2 * kAlignMm && p.width() <= kFieldWidthMax + 10 &&
                isReturnLine(p, size)) {
                f.returnLine = i;
                break;
            }
        }
    }
    f.lines = run;
    f.top = f.returnLine ? pieces[*f.returnLine].top : first.top;
    f.left = first.left;
    f.bottom = pieces[run.back()].bottom;
    f.right = 0;
    for (std::size_t i : run)
        f.right = std::max(f.right, pieces[i].right);
    if (f.top < kFieldTopMin || f.top > kFieldTopMax || f.left < kFieldLeftMin || f.left > kFieldLeftMax)
        return std::nullopt;
    f.score = -std::abs(first.top - kFieldAimTop) + (f.returnLine ? 40 : 0);
    return f;
}

std::optional<Field> findField(const std::vector<Piece>& pieces, double widthMm, double lineH)
{
    std::optional<Field> best;
    for (const auto& run : leftRuns(pieces, widthMm, lineH)) {
        std::optional<Field> f = fieldOf(pieces, run);
        if (f && (!best || f->score > best->score))
            best = std::move(f);
    }
    return best;
}

// ---- the rest of the head ------------------------------------------------------------------

struct Page {
    std::vector<Piece> pieces;
    double width = 0;   // millimetres
    double lineH = 0;   // a line's usual height, millimetres
};

bool inField(const Field& f, std::size_t i)
{
    return (f.returnLine && *f.returnLine == i) || std::find(f.lines.begin(), f.lines.end(), i) != f.lines.end();
}

std::optional<std::size_t> findSalutation(const Page& page, const Field& f)
{
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.top > f.bottom - 0.5 && p.left < page.width * 0.45 && isSalutation(p.text))
            return i;
    }
    return std::nullopt;
}

// The information block: pieces right of the address field from its top down, and on while
// they follow closely.
std::vector<std::size_t> infoBlock(const Page& page, const Field& f)
{
    std::vector<std::size_t> out;
    double lastBottom = -1;
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.left < f.right + 3 || p.top < f.top - 3)
            continue;
        if (p.top > f.bottom + 3 && (lastBottom < 0 || p.top - lastBottom > 1.6 * page.lineH))
            break;
        out.push_back(i);
        lastBottom = std::max(lastBottom, p.bottom);
    }
    return out;
}

// A date in a label's column below it ("Datum" in a reference line, its value under it).
std::optional<std::string> dateBelowLabel(const Page& page, std::size_t label, double limit)
{
    const Piece& lp = page.pieces[label];
    for (const Word& w : lp.words) {
        if (!isDateLabel(w.text))
            continue;
        for (std::size_t j = label + 1; j < page.pieces.size(); ++j) {
            const Piece& q = page.pieces[j];
            if (q.top >= limit || q.top - lp.bottom > 2.5 * page.lineH)
                break;
            if (q.top <= lp.bottom - 0.3 * lp.height())
                continue;
            for (std::size_t k = 0; k < q.words.size(); ++k) {
                if (std::abs(q.words[k].left - w.left) > 4)
                    continue;
                std::string from;
                for (std::size_t m = k; m < q.words.size() && m < k + 3; ++m)
                    from += (m == k ? "" : " ") + q.words[m].text;
                if (const std::optional<DateSpan> d = findDate(from); d && d->begin == 0)
                    return from.substr(0, d->end);
            }
            if (q.words.empty() && std::abs(q.left - w.left) <= 4) {
                const DateLine d = dateLine(q.text);
                if (d.kind == DateKind::Bare)
                    return d.date;
            }
        }
    }
    return std::nullopt;
}

// A date under a label that is not "Datum" ("Ihre Nachricht vom") is not the letter's.
bool underOtherLabel(const Page& page, std::size_t i)
{
    const Piece& p = page.pieces[i];
    for (std::size_t j = i; j-- > 0;) {
        const Piece& q = page.pieces[j];
        if (p.top - q.bottom > 1.5 * page.lineH)
            break;
        if (q.bottom > p.top + 0.3 * p.height() || std::abs(q.left - p.left) > 4)
            continue;
        const std::string l = lowerAscii(q.text);
        return l.find("vom") != std::string::npos || l.find("nachricht") != std::string::npos ||
               l.find("zeichen") != std::string::npos;
    }
    return false;
}

struct DateFound {
    std::string date;
    std::optional<std::size_t> piece;
};

// The letter's date among the head's pieces: one labelled "Datum" (in the piece, beside it or
// above it), else one after a place ("Berlin, den ..."), else one standing alone, at the right
// before the left.
DateFound findLetterDate(const Page& page, const Field& f, double limit)
{
    std::optional<std::size_t> placed, bareRight, bareLeft;
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.top >= limit)
            break;
        if (inField(f, i))
            continue;
        const DateLine d = dateLine(p.text);
        if (d.kind == DateKind::Labelled)
            return {d.date, i};
        if (isDateLabel(p.text)) {
            for (std::size_t j = 0; j < page.pieces.size(); ++j) {
                const Piece& v = page.pieces[j];
                if (j != i && v.left > p.right && sameRow(p, v) && dateLine(v.text).kind == DateKind::Bare)
                    return {dateLine(v.text).date, j};
            }
        }
        if (std::optional<std::string> below = dateBelowLabel(page, i, limit))
            return {*below, i};
        if (d.kind == DateKind::Placed && !placed)
            placed = i;
        if (d.kind == DateKind::Bare && !underOtherLabel(page, i)) {
            auto& slot = p.left > page.width * 0.4 ? bareRight : bareLeft;
            if (!slot)
                slot = i;
        }
    }
    for (const auto& which : {placed, bareRight, bareLeft})
        if (which)
            return {dateLine(page.pieces[*which].text).date, which};
    return {};
}

struct SubjectFound {
    std::string subject;
    std::vector<std::size_t> pieces;
};

// The subject: the block of left-hand lines above the salutation (one with a "Betreff" label,
// else the last bold one, else the last), at most three lines. Without a salutation only a
// labelled or bold block, or a short block set apart that does not end as a sentence.
SubjectFound findSubject(const Page& page, const Field& f, double limit, bool salutation,
                         const std::optional<std::size_t>& datePiece)
{
    std::vector<std::vector<std::size_t>> blocks;
    double lastBottom = 0;
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.top >= limit)
            break;
        if (p.top < f.bottom - 0.5 || inField(f, i) || p.left > page.width * 0.45 || (datePiece && *datePiece == i))
            continue;
        if (dateLine(p.text).kind != DateKind::None && dateLine(p.text).kind != DateKind::Other)
            continue;
        if (isInfoLine(p.text) || letterCount(p.text) < 2)
            continue;
        if (blocks.empty() || p.top - lastBottom > 0.8 * page.lineH)
            blocks.emplace_back();
        blocks.back().push_back(i);
        lastBottom = p.bottom;
    }
    const auto labelled = [&](const std::vector<std::size_t>& b) { return hasSubjectLabel(page.pieces[b.front()].text); };
    const auto bold = [&](const std::vector<std::size_t>& b) {
        return std::all_of(b.begin(), b.end(), [&](std::size_t i) { return page.pieces[i].bold; });
    };
    const std::vector<std::size_t>* chosen = nullptr;
    for (const auto& b : blocks)
        if (labelled(b))
            chosen = &b;
    if (!chosen)
        for (const auto& b : blocks)
            if (bold(b) && (salutation || !chosen))
                chosen = &b;
    if (!chosen && !blocks.empty()) {
        if (salutation) {
            chosen = &blocks.back();
        } else {
            const auto& b = blocks.front();
            const std::string_view last = trim(page.pieces[b.back()].text);
            const bool apart = blocks.size() == 1 || page.pieces[blocks[1].front()].top - page.pieces[b.back()].bottom > page.lineH;
            if (b.size() <= 2 && apart && !last.empty() && last.back() != '.')
                chosen = &b;
        }
    }
    if (!chosen || chosen->size() > 3)
        return {};
    SubjectFound out;
    out.pieces = *chosen;
    for (std::size_t i : *chosen) {
        const std::string part = out.subject.empty() ? withoutSubjectLabel(page.pieces[i].text) : page.pieces[i].text;
        if (!part.empty())
            out.subject += (out.subject.empty() ? "" : " ") + part;
    }
    return out;
}

// The sender: the return line's first part; else the letterhead's largest line, or its first
// where none stands out (a private letter's sender block); else the first line of a block
// beside the address field.
std::string findSender(const Page& page, const Field& f, const std::vector<std::size_t>& info)
{
    if (f.returnLine)
        return senderInReturnLine(page.pieces[*f.returnLine].text);
    std::vector<std::size_t> top;
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.top > f.top)
            break;
        if (p.bottom > f.top + 0.5)
            continue;
        if (letterCount(p.text) >= 2 && dateLine(p.text).kind == DateKind::None && !isInfoLine(p.text))
            top.push_back(i);
    }
    if (top.empty()) {
        for (std::size_t i : info)
            if (letterCount(page.pieces[i].text) >= 2 && !isInfoLine(page.pieces[i].text) &&
                dateLine(page.pieces[i].text).kind == DateKind::None)
                return page.pieces[i].text;
        return {};
    }
    std::vector<double> sizes;
    std::size_t largest = top.front();
    for (std::size_t i : top) {
        sizes.push_back(page.pieces[i].size);
        if (page.pieces[i].size > page.pieces[largest].size)
            largest = i;
    }
    std::size_t chosen = largest;
    if (page.pieces[largest].size < 1.15 * median(sizes)) {
        // the first line in print order: the left column's before the right one's
        const auto column = [&](std::size_t i) { return page.pieces[i].left > page.width * 0.45 ? 1 : 0; };
        chosen = *std::min_element(top.begin(), top.end(), [&](std::size_t a, std::size_t b) {
            return std::make_pair(column(a), page.pieces[a].top) < std::make_pair(column(b), page.pieces[b].top);
        });
    }
    // a letterhead of one line: name, street and place parted as in a return line
    const Piece& p = page.pieces[chosen];
    return isReturnLine(p, 0) ? senderInReturnLine(p.text) : p.text;
}

// The head's layout lines in print order: the letterhead (left column, then right), the address
// field, the information block, then what stands below them from top to bottom.
std::vector<std::size_t> headLines(const Page& page, const Field& f, const std::vector<std::size_t>& info,
                                   double end)
{
    struct Placed {
        int group, column;
        double top, left;
        const Piece* piece;
    };
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < page.pieces.size(); ++i) {
        const Piece& p = page.pieces[i];
        if (p.top >= end)
            continue;
        const bool isInfo = std::find(info.begin(), info.end(), i) != info.end();
        const int group = inField(f, i) ? 1 : isInfo ? 2 : p.bottom <= f.top + 0.5 ? 0 : 3;
        const int column = group == 3 ? 0 : (p.left > page.width * 0.45 ? 1 : 0);
        placed.push_back({group, column, p.top, p.left, &p});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return std::tie(a.group, a.column, a.top, a.left) < std::tie(b.group, b.column, b.top, b.left);
    });
    // pieces of one row left to right, though their tops differ a little
    for (std::size_t row = 0; row < placed.size();) {
        std::size_t end = row + 1;
        const Placed& first = placed[row];
        while (end < placed.size() && placed[end].group == first.group && placed[end].column == first.column &&
               placed[end].top < first.top + 0.5 * first.piece->height())
            ++end;
        std::stable_sort(placed.begin() + static_cast<std::ptrdiff_t>(row), placed.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Placed& a, const Placed& b) { return a.left < b.left; });
        row = end;
    }
    std::vector<std::size_t> out;
    for (const Placed& p : placed)
        for (std::size_t line : p.piece->lines)
            if (std::find(out.begin(), out.end(), line) == out.end())
                out.push_back(line);
    return out;
}

std::optional<Page> pageOf(const PageLayout& layout)
{
    if (!(layout.width > 0 && layout.height > 0))
        return std::nullopt;
    const double perMm = layout.perMm > 0 ? layout.perMm : layout.width / 210.0;  // A4 where unknown
    Page page;
    page.width = layout.width / perMm;
    if (page.width > 1.2 * layout.height / perMm)
        return std::nullopt;  // landscape: no letter's page
    const double skew = skewOf(layout, perMm);
    const Upright upright{perMm, std::cos(skew), std::sin(skew), layout.width / 2, layout.height / 2};
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < layout.lines.size(); ++i)
        addPieces(layout.lines[i], i, upright, pieces);
    page.pieces = joinParted(std::move(pieces));
    std::vector<double> heights;
    for (const Piece& p : page.pieces)
        heights.push_back(p.height());
    page.lineH = median(heights);
    if (page.pieces.empty() || page.lineH <= 0)
        return std::nullopt;
    return page;
}

}  // namespace

std::optional<LetterHead> FindLetterHead(const PageLayout& layout)
{
    const std::optional<Page> page = pageOf(layout);
    if (!page)
        return std::nullopt;
    const std::optional<Field> field = findField(page->pieces, page->width, page->lineH);
    if (!field)
        return std::nullopt;
    const std::optional<std::size_t> salutation = findSalutation(*page, *field);
    const double limit = salutation ? page->pieces[*salutation].top : field->bottom + kBelowFieldMm;
    const DateFound date = findLetterDate(*page, *field, limit);
    if (!salutation && date.date.empty())
        return std::nullopt;
    const std::vector<std::size_t> info = infoBlock(*page, *field);
    const SubjectFound subject = findSubject(*page, *field, limit, salutation.has_value(), date.piece);

    double end = limit;
    if (!salutation) {
        end = field->bottom;
        for (std::size_t i : info)
            end = std::max(end, page->pieces[i].bottom);
        if (date.piece)
            end = std::max(end, page->pieces[*date.piece].bottom);
        for (std::size_t i : subject.pieces)
            end = std::max(end, page->pieces[i].bottom);
        end += 0.1;
    }

    LetterHead head;
    head.sender = cleanField(findSender(*page, *field, info));
    for (std::size_t i : field->lines)
        head.recipient.push_back(cleanField(page->pieces[i].text));
    head.date = cleanField(date.date);
    head.subject = cleanField(subject.subject);
    head.lines = headLines(*page, *field, info, end);
    for (std::size_t i : head.lines)
        head.lineTexts.push_back(cleanField(layout.lines[i].text));
    return head;
}

std::string LetterHeadText(const LetterHead& head)
{
    const auto joined = [](const std::vector<std::string>& lines) {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            out += (i ? "\n" : "") + cleanField(lines[i]);
        return out;
    };
    return cleanField(head.sender) + '\t' + joined(head.recipient) + '\t' + cleanField(head.date) + '\t' +
           cleanField(head.subject) + '\t' + joined(head.lineTexts);
}

}  // namespace nsocr::worker
