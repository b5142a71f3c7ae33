// Splitting text into the sentences a listener hears: the one splitter that the voice and
// the reading model share, so that a sentence spoken is a sentence counted.
#pragma once

#include <QString>
#include <QVector>

struct SentenceSpan {
    qsizetype start = 0;   // index of the sentence's first character in the text
    qsizetype length = 0;  // up to and including its closing punctuation and quotes
};

// The sentences of a text, in order, without the white space between them. Abbreviations,
// ordinal numbers, dates and decimal numbers do not end a sentence.
QVector<SentenceSpan> SplitSentences(const QString& text);
