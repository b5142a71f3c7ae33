// A stream's text as espeak-ng is given it: cut into the sentences of the shared German
// splitter (text/sentence_splitter.h), each synthesised on its own, so that the voice's
// sentences are the reader's. Inside a sentence, a full stop that does not end it is
// written so that espeak-ng reads no sentence end there.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace speech {

// One piece of a text to synthesise: code points [start, end) of the text, and what
// espeak-ng is handed for it (UTF-8).
struct SpokenSentence {
    int start = 0;
    int end = 0;
    std::string speakable;
    bool english = false;  // its paragraph is English (text/language_guess.h)
    // Code points of `speakable` that stand for nothing in the text (the spaces and commas
    // that have an IBAN spelled), in rising order; empty when it is as long as its piece.
    std::vector<int> added;
};

// Where code point `speakable` of the sentence's speakable text (counted from its start, up to
// its end) stands in the text: the word marks espeak-ng gives for the speakable text, put back
// on the text.
int TextCodePoint(const SpokenSentence& sentence, int speakable);

// The sentences of `text` from the code point `from` on: the first one from `from` to the
// end of the sentence `from` lies in, then every later sentence. A paragraph is a line of
// the text; each is judged German or English as a whole.
std::vector<SpokenSentence> SpokenSentences(const QString& text, int from);

// One sentence as espeak-ng reads it without a pause inside. espeak-ng ends a sentence at
// every full stop before a blank unless a lower-case word follows, so a full stop the
// splitter did not take for an end is rewritten:
//   - after an abbreviation or an initial ("z. B.", "Dr.", "Abs."): U+2024 ONE DOT LEADER,
//     which espeak-ng passes over silently;
//   - after an ordinal number ("am 3. Oktober"): kept, and the next word's first letter
//     written small, which makes espeak-ng read the ordinal ("dritte");
//   - after the number that labels a list's item ("2. Die Kaution"): a colon, a short pause.
// An IBAN written in groups after the word "IBAN" ("IBAN DE89 3704 0044 0532 0130 00", as a
// transfer code is read out) is spelled, so that it can be written down: a space between its
// characters, a comma between its groups ("IBAN D E 8 9, 3 7 0 4, ..."). Only a valid IBAN is.
// `added`, when given, gets the code points of the result that were put in for that.
QString SpeakableSentence(const QString& sentence, std::vector<int>* added = nullptr);

// The espeak-ng voice that reads English in place of the German voice `voice` ("de", "de+f3";
// empty: the German voice): espeak-ng's English voice with the same variant.
std::string EnglishVoice(const std::string& voice);

}  // namespace speech
