// Spelling a word for the listener: letter by letter (umlauts and ß as such, digits one by
// one, a capital letter said as "groß" before it), or with the German spelling alphabet
// (Anton, Berta, Cäsar, ...). The result is the text the voice speaks and the log shows:
// the letters (or the alphabet's words) separated by commas, so that each is heard alone.
#pragma once

#include <QString>

enum class Spelling { Letters, Alphabet };

QString SpellWord(const QString& word, Spelling spelling);

// The word at `offset` of `text`, or the first one after it: letters and digits, with the
// hyphens and apostrophes between them ("E-Mail", "geht's"). Empty when none follows.
QString WordAt(const QString& text, qsizetype offset);
