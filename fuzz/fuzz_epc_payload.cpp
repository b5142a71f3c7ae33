// A transfer code's bytes as the worker takes them from zbar: made UTF-8 text by their
// character set field, then parsed as an EPC payload. Hostile bytes never crash either step;
// decoded text has LF line ends only and none at its end; a payload that parses keeps the
// limits of its fields, and parses the same with its lines ended by CR LF (while that fits).
#include "fuzz_check.h"
#include "worker/transfer_code.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::size_t characters(const std::string& utf8)
{
    std::size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string withCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void checkParsed(const std::string& payload)
{
    const std::optional<nsocr::EpcTransfer> t = nsocr::ParseEpcPayload(payload);
    FUZZ_CHECK(nsocr::IsEpcPayload(payload) == t.has_value());
    if (!t)
        return;
    FUZZ_CHECK(t->version == 1 || t->version == 2);
    FUZZ_CHECK(t->charset >= 1 && t->charset <= 8);
    FUZZ_CHECK(nsocr::IsValidIban(t->iban));
    FUZZ_CHECK(!t->name.empty() && characters(t->name) <= 70);
    FUZZ_CHECK(!t->bic.empty() || t->version == 2);
    FUZZ_CHECK(!t->cents || (*t->cents >= 1 && *t->cents <= 99999999999));
    FUZZ_CHECK(characters(t->reference) <= 35 && characters(t->text) <= 140 && characters(t->note) <= 70);
    FUZZ_CHECK(characters(payload) <= nsocr::kMaxEpcPayload);
    const std::string crlfPayload = withCrLf(payload);
    if (payload.find('\r') == std::string::npos && characters(crlfPayload) <= nsocr::kMaxEpcPayload) {
        const std::optional<nsocr::EpcTransfer> crlf = nsocr::ParseEpcPayload(crlfPayload);
        FUZZ_CHECK(crlf && crlf->iban == t->iban && crlf->name == t->name && crlf->cents == t->cents &&
                   crlf->text == t->text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string raw(reinterpret_cast<const char*>(data), size);
    checkParsed(raw);
    if (const std::optional<std::string> text = nsocr::worker::DecodeTransferBytes(raw)) {
        FUZZ_CHECK(text->find("\r\n") == std::string::npos);
        FUZZ_CHECK(text->empty() || text->back() != '\n');
        checkParsed(*text);
    }
    return 0;
}
