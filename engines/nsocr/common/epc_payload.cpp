/*
 * Checks and splits the payload of an EPC credit-transfer QR code. ParseEpcPayload cuts the text
 * into lines with lines, rejects any line that printableLength finds malformed or holding control
 * characters, and bounds the total character count. It then checks each field in a fixed order and
 * fills an EpcTransfer, stopping at the first field that fails. IsEpcPayload only reports whether
 * that parse succeeds, and IsValidIban applies the ISO 13616 modulo-97 check. All helpers are
 * stateless.
 */
#include "epc_payload.h"

#include <array>
#include <vector>

namespace nsocr {
namespace {

constexpr std::size_t kMaxLines = 12;
constexpr std::size_t kMinLines = 7;  // up to the IBAN
constexpr std::size_t kMaxName = 70;
constexpr std::size_t kMaxReference = 35;
constexpr std::size_t kMaxText = 140;
constexpr std::size_t kMaxNote = 70;
// Upper bound for the running sum of whole euros, for the sum after adding the decimals, and for
// the final amount.
constexpr std::int64_t kMaxCents = 99999999999;  // 999999999.99 EUR

// Characters of a UTF-8 text without control characters (C0, DEL, C1); nullopt for anything
// else (malformed, overlong, surrogates, beyond U+10FFFF).
std::optional<std::size_t> printableLength(std::string_view s)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // Fewer continuation bytes remain than the lead byte asks for; a 0xC3 as the last byte
        // gives 1 <= 1, so nullopt.
        if (s.size() - i <= extra)
            return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms decode below the least value for their length: E0 80 80 gives 0, which is
        // under 0x800. Leads 0xC0 and 0xC1 never reach here, since they could only encode overlong
        // values.
        constexpr std::array<char32_t, 4> kLeast = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
            return std::nullopt;
        i += extra + 1;
    }
    return count;
}

// The payload's lines: parted by LF, a CR before an LF dropped, empty lines at the end left off.
std::vector<std::string_view> lines(std::string_view s)
{
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t lf = s.find('\n');
        std::string_view line = s.substr(0, lf);
        // A CR is dropped only before an LF, so a CR closing the last line stays and later fails
        // printableLength as a control character.
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
        if (lf == std::string_view::npos)
            break;
        s.remove_prefix(lf + 1);
    }
    // Empty lines inside the payload stay as empty fields; only those at the end go.
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperOrDigit(char c) { return isUpper(c) || isDigit(c); }
bool isAlnum(char c) { return isUpperOrDigit(c) || (c >= 'a' && c <= 'z'); }

template <class Pred>
bool all(std::string_view s, Pred pred)
{
    for (char c : s)
        if (!pred(c))
            return false;
    return true;
}

std::string trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

// Bank, country, location and an optional branch: 8 or 11 capitals and digits.
bool isBic(std::string_view bic)
{
    // The first six must be capitals; the remaining two or five may be capitals or digits.
    return (bic.size() == 8 || bic.size() == 11) && all(bic.substr(0, 6), isUpper) &&
           all(bic.substr(6), isUpperOrDigit);
}

// "EUR" and the sum: digits, and a point with one or two decimals; 0.01 to 999999999.99.
std::optional<std::int64_t> amountCents(std::string_view field)
{
    if (field.substr(0, 3) != "EUR")
        return std::nullopt;
    field.remove_prefix(3);
    const std::size_t point = field.find('.');
    const std::string_view whole = field.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : field.substr(point + 1);
    // A point needs one or two decimals, so "EUR12." and "EUR1.234" fail; a text shorter than
    // "EUR" fails the prefix test above.
    if (whole.empty() || !all(whole, isDigit) || !all(decimals, isDigit) ||
        (point != std::string_view::npos && (decimals.empty() || decimals.size() > 2)))
        return std::nullopt;
    std::int64_t cents = 0;
    for (char c : whole) {
        cents = cents * 10 + (c - '0');
        // Checking inside the loop stops a long run of digits before it can overflow: at most 12
        // digits are read.
        if (cents > kMaxCents)
            return std::nullopt;
    }
    cents *= 100;
    if (!decimals.empty())
        cents += (decimals[0] - '0') * 10 + (decimals.size() > 1 ? decimals[1] - '0' : 0);
    // Rejects "EUR0" and "EUR0.00", and whole sums such as 1000000000 that pass the loop but go
    // out of range once multiplied by 100.
    if (cents < 1 || cents > kMaxCents)
        return std::nullopt;
    return cents;
}

// A text field of at most `most` characters.
bool fits(std::string_view field, std::size_t most)
{
    // Malformed text or control characters fail as well as text that is too long.
    const auto length = printableLength(field);
    return length && *length <= most;
}

}  // namespace

bool IsValidIban(std::string_view iban)
{
    if (iban.size() < 15 || iban.size() > 34 || !isUpper(iban[0]) || !isUpper(iban[1]) || !isDigit(iban[2]) ||
        !isDigit(iban[3]) || !all(iban, isUpperOrDigit))
        return false;
    // The country and check digits go to the end; each letter counts as 10 (A) to 35 (Z).
    int rest = 0;
    for (std::size_t i = 0; i < iban.size(); ++i) {
        // Reading from index 4 and wrapping around equals moving the first four characters to the
        // end.
        const char c = iban[(i + 4) % iban.size()];
        // A letter adds two decimal digits, hence times 100; the remainder stays below 97, so the
        // int never overflows.
        rest = isDigit(c) ? (rest * 10 + (c - '0')) % 97 : (rest * 100 + (c - 'A' + 10)) % 97;
    }
    return rest == 1;
}

std::optional<EpcTransfer> ParseEpcPayload(std::string_view payload)
{
    // Each character takes at most four bytes: a longer payload needs no closer look.
    if (payload.size() > kMaxEpcPayload * 4)
        return std::nullopt;
    const std::vector<std::string_view> field = lines(payload);
    if (field.size() < kMinLines || field.size() > kMaxLines)
        return std::nullopt;
    for (std::string_view f : field)
        if (!printableLength(f))
            return std::nullopt;
    // Every character counts, line breaks included; the lines are valid UTF-8 by now.
    std::size_t characters = 0;
    for (char c : payload)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters > kMaxEpcPayload)
        return std::nullopt;

    EpcTransfer t;
    // Fields left off at the end read as empty, the same as fields given empty.
    auto at = [&field](std::size_t i) { return i < field.size() ? field[i] : std::string_view(); };
    if (at(0) != "BCD" || at(3) != "SCT")
        return std::nullopt;
    if (at(1) == "001")
        t.version = 1;
    else if (at(1) == "002")
        t.version = 2;
    else
        return std::nullopt;
    if (at(2).size() != 1 || at(2)[0] < '1' || at(2)[0] > '8')
        return std::nullopt;
    t.charset = at(2)[0] - '0';

    const std::string_view bic = at(4);
    // An empty BIC fails only in version 1; a BIC that is given must be well formed in either
    // version.
    if (bic.empty() ? t.version == 1 : !isBic(bic))
        return std::nullopt;
    t.bic = std::string(bic);

    t.name = trimmed(at(5));
    // The name must not be blank once trimmed; its length is measured before trimming.
    if (t.name.empty() || !fits(at(5), kMaxName))
        return std::nullopt;
    if (!IsValidIban(at(6)))
        return std::nullopt;
    t.iban = std::string(at(6));
    if (!at(7).empty()) {
        // With no amount line, cents stays empty.
        t.cents = amountCents(at(7));
        if (!t.cents)
            return std::nullopt;
    }
    const std::string_view purpose = at(8);
    if (!purpose.empty() && (purpose.size() != 4 || !all(purpose, isAlnum)))
        return std::nullopt;
    t.purpose = std::string(purpose);
    // Lengths are checked on the untrimmed text, before the spaces are removed.
    if (!fits(at(9), kMaxReference) || !fits(at(10), kMaxText) || !fits(at(11), kMaxNote))
        return std::nullopt;
    t.reference = trimmed(at(9));
    t.text = trimmed(at(10));
    t.note = trimmed(at(11));
    return t;
}

bool IsEpcPayload(std::string_view payload)
{
    return ParseEpcPayload(payload).has_value();
}

}  // namespace nsocr
