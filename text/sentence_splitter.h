// Splitting text into the sentences a listener hears: the one splitter that the voice and
// the reading model share, so that a sentence spoken is a sentence counted.
#pragma once

#include <QString>
#include <QVector>

struct SentenceSpan {
    qsizetype start = 0;   // index of the sentence's first character in the text
    qsizetype length = 0;  // up to and including its closing punctuation and quotes
};

// The sentences of a text, in order, without the white space between them. A sentence ends
// at ".", "!", "?" or an ellipsis (with the quotes and brackets that close right after it)
// followed by white space and no lower-case word, and at a line break. German abbreviations
// ("z. B.", "Dr.", "Nr.", "Abs."), single initials, ordinal numbers before a month or a
// noun ("am 3. Oktober", "der 2. Weltkrieg"), dates, times and decimal numbers do not end
// a sentence.
QVector<SentenceSpan> SplitSentences(const QString& text);
