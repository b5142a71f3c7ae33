// A German letter's head found from where its parts stand on the page (DIN 5008 forms A and B,
// and letters that follow them loosely): the address field at the left below the top, the
// return line above it, the letterhead or the sender's block at the top, the information block
// or a date line at the right, the subject above the salutation. Plain C++.
#pragma once

#include "page_layout.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace nsocr::worker {

struct LetterHead {
    std::string sender;                  // the sender's name as printed; empty when not found
    std::vector<std::string> recipient;  // the address field's lines, the return line excluded
    std::string date;                    // the date as printed ("12. März 2026", "12.03.2026")
    std::string subject;                 // without a "Betreff:" label; its lines joined by a space
    std::vector<std::size_t> lines;      // indices into PageLayout::lines of the head, in print order
    std::vector<std::string> lineTexts;  // those lines' texts, in the same order
};

// The head of the letter whose first page this is; nullopt for any other page (an article, a
// manual, a continuation page): a letter has an address field at its place and a salutation or
// a date. Everything from the salutation on is the letter's text, not its head.
std::optional<LetterHead> FindLetterHead(const PageLayout& layout);

// The text of the head's NSOCR_BLOCK_LETTER block (see proto::TextBlock): sender, recipient
// lines joined by LF, date, subject and the head's lines joined by LF, parted by TAB.
std::string LetterHeadText(const LetterHead& head);

}  // namespace nsocr::worker
