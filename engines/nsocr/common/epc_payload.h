// The payload of an EPC QR code ("GiroCode"), the credit transfer printed on bills: one field a
// line, in this order: service tag "BCD", version "001" or "002", character set "1" to "8",
// identification "SCT", the payee's BIC (required in version 001, optional in 002), the payee's
// name, IBAN, amount ("EUR" and the sum with a point, optional), purpose code, creditor
// reference, remittance text, a note to the payer. Trailing fields may be left off.
//
// Plain C++ without dependencies: the worker checks what it decodes with it, and the program
// parses the payload of a transfer block with it again. The text is UTF-8 (the worker has
// converted it from the code's character set), so lengths count characters, not bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nsocr {

// Largest payload: 331 bytes in the code's one-byte character sets, here 331 characters.
inline constexpr std::size_t kMaxEpcPayload = 331;

struct EpcTransfer {
    int version = 0;                    // 1 or 2
    int charset = 0;                    // 1 UTF-8, 2 ISO-8859-1 ... 8 ISO-8859-15
    std::string bic;                    // empty where the code gives none
    std::string name;
    std::string iban;                   // without spaces
    std::optional<std::int64_t> cents;  // the amount in euro cents, none where the payer fills it in
    std::string purpose;                // four-letter purpose code or empty
    std::string reference;              // structured creditor reference or empty
    std::string text;                   // remittance text or empty
    std::string note;                   // note to the payer or empty
};

// The fields of a valid payload, lines parted by LF or CR LF (trailing line breaks allowed);
// nullopt for anything else: wrong tags, a field too long or malformed, an IBAN whose check
// digits fail, an amount out of 0.01 to 999999999.99 EUR or with more than two decimals,
// control characters, text that is not UTF-8, more than kMaxEpcPayload characters.
std::optional<EpcTransfer> ParseEpcPayload(std::string_view payload);
bool IsEpcPayload(std::string_view payload);

// An IBAN of ISO 13616 without spaces: country letters, check digits and 11 to 30 letters or
// digits (capitals), whose number taken modulo 97 is 1.
bool IsValidIban(std::string_view iban);

}  // namespace nsocr
