// Finding a word in a Document: the sentence holding the next match after a position,
// wrapping at the end; running heads are passed over. Case and the umlauts' two spellings (ä and ae, ß and ss) count alike.
#pragma once

#include "Document.h"
#include "Reader.h"

#include <optional>

// The term as it is compared: case folded, ä ö ü as ae oe ue, ß as ss.
QString FoldForSearch(const QString& text);

struct SearchHit {
    ReadingPosition position;
    bool wrapped = false;  // found only after going on from the text's start
};

// The first sentence after `from` whose text holds the term, else the first from the text's
// start up to and including `from`'s sentence; nothing for an empty term or no match.
std::optional<SearchHit> FindNext(const Document& document, const QString& term, ReadingPosition from);
