// What a block of a document is. The numbers are the engine's block kinds, and each kind's
// text arrives in its own form:
// - Text: a paragraph or a heading;
// - Table: rows parted by CR LF, a row's cells by TAB, the first row the header row;
// - Letter: a letter's head, five fields parted by TAB: sender, recipient (lines parted by LF),
//   date, subject, and the head's lines in print order (parted by LF);
// - Transfer: the payload of a transfer code (EPC QR code), lines parted by LF;
// - Figure: a picture, no text.
#pragma once

enum class BlockKind { Text = 0, Table = 1, Letter = 2, Transfer = 3, Figure = 4 };
