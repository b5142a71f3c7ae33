// Joining the lines of a recognised block into the text that is read aloud and exported.
#pragma once

#include <QString>

#include <functional>

// Answers whether a word is a German word, as written.
using WordTest = std::function<bool(const QString&)>;

// Replaces every CR LF pair, left to right, with one space; a lone CR or LF stays and nothing
// is trimmed. Where a line ends in a hyphen right after a letter and the next line begins
// with a letter, the word split there is rejoined instead:
//   - "Versiche-" + "rung": without hyphen and space, when `isWord` knows "Versicherung";
//   - "Ad-" + "hoc": with the hyphen and no space, when only "Ad-hoc" is a word;
//   - "E-Mail-" + "Adresse", "Nord-" + "Süd": a capitalised continuation is a compound,
//     hyphen kept, no space;
//   - "Auf-" + "zugsanlagen": a lower-case continuation the dictionary does not know either
//     way is the rest of the word: joined without hyphen and space;
//   - "Ein-" + "und Ausgang" (also "oder", "bis", "sowie", "bzw.", "noch", "als", "wie"): an
//     elliptic compound, hyphen and space kept;
//   - "1990-" + "1995": digits on either side keep the hyphen, no space;
//   - anything else, and a dash after a space ("Text –", "Text -"), is joined with a space.
QString JoinLines(const QString& text, const WordTest& isWord);

// JoinLines with hunspell's German dictionary: the one function that makes a block's text
// as it is read and exported.
QString JoinLines(const QString& text);
