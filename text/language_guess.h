// The language of a paragraph, judged from its words, so that an English passage in a German
// document can be read in an English voice.
#pragma once

#include "line_joiner.h"  // WordTest

#include <QString>

enum class TextLanguage { German, English };

// German unless the paragraph has at least 5 words and more of them are words only the
// English dictionary knows than words only the German one knows (German wins a tie). Words
// are runs of letters (an apostrophe inside included: "don't"); a word both or neither
// dictionary knows counts for neither.
TextLanguage GuessLanguage(const QString& paragraph, const WordTest& isGerman, const WordTest& isEnglish);

// GuessLanguage with hunspell's German (de_DE) and English (en_US) dictionaries; a paragraph
// without one of English's commonest words ("the", "and", "you" …) is German at once.
TextLanguage GuessLanguage(const QString& paragraph);
