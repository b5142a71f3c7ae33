#include "german_words.h"
#include "line_joiner.h"

QString JoinLines(const QString& text)
{
    // Only a line ending in a hyphen needs the dictionary: it is loaded on first need.
    return JoinLines(text, [](const QString& word) { return GermanWords::shared().isWord(word); });
}
