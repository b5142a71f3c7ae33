// The transfer code on a bill: an EPC QR code ("GiroCode") found on a page with libzbar, its
// bytes made UTF-8 text by the code's own character set field and checked as an EPC payload
// (common/epc_payload.h). The worker sends what it finds as a block of kind
// NSOCR_BLOCK_TRANSFER after the page's other blocks.
#pragma once

#include "common/epc_payload.h"

#include <leptonica/allheaders.h>

#include <optional>
#include <string>
#include <string_view>

namespace nsocr::worker {

// The payload of the first QR code on the page (8-bit grey or 32-bit colour; other depths are
// made grey) that is a valid EPC payload: UTF-8, its lines joined by LF, without line breaks at
// its end. nullopt when there is none.
std::optional<std::string> FindTransferCode(PIX* page);

// A code's bytes as UTF-8 text, by its character set field (the third line): 1 UTF-8,
// 2 ISO-8859-1, 8 ISO-8859-15; 3 to 7 (other ISO-8859 sets) only while the bytes are ASCII,
// which all of them share. Bytes that are valid UTF-8 are taken as UTF-8 whatever the field
// says: zbar converts a code that names its character set in an ECI header to UTF-8 itself,
// and a one-byte text with letters beyond ASCII is next to never valid UTF-8. CR LF becomes
// LF. nullopt for bytes that cannot be converted or more than the code may hold.
std::optional<std::string> DecodeTransferBytes(std::string_view raw);

// zbar converts the text of every code it decodes with iconv, which loads its character set
// modules from disk on first use. Loads them now and keeps them loaded for the life of the
// process, so that decoding needs no file once the sandbox is locked. Call before lockDown.
void PrepareTransferCodeScan();

}  // namespace nsocr::worker
