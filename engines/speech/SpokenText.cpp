#include "SpokenText.h"

#include "sentence_splitter.h"

#include <algorithm>

namespace speech {
namespace {

constexpr QChar kOneDotLeader(0x2024);

// Code points in text[0, utf16).
int codePoints(const QString& text, qsizetype utf16)
{
    int count = 0;
    for (qsizetype i = 0; i < utf16; ++i)
        if (!text.at(i).isLowSurrogate())
            ++count;
    return count;
}

// UTF-16 index of code point `codePoint` (the text's end when shorter).
qsizetype utf16Index(const QString& text, int codePoint)
{
    qsizetype i = 0;
    for (; i < text.size() && codePoint > 0; --codePoint) {
        ++i;
        if (i < text.size() && text.at(i).isLowSurrogate())
            ++i;
    }
    return i;
}

}  // namespace

QString SpeakableSentence(const QString& sentence)
{
    QString spoken = sentence;
    qsizetype last = spoken.size();
    while (last > 0 && !spoken.at(last - 1).isLetterOrNumber())
        --last;  // the sentence's own end and its quotes stay as they are
    for (qsizetype dot = 1; dot < last; ++dot) {
        if (spoken.at(dot) != u'.' || !spoken.at(dot - 1).isLetterOrNumber() || !spoken.at(dot + 1).isSpace())
            continue;
        qsizetype word = dot - 1;
        while (word > 0 && spoken.at(word - 1).isLetterOrNumber())
            --word;
        bool number = true;
        for (qsizetype i = word; i < dot; ++i)
            number = number && spoken.at(i).isDigit();
        qsizetype next = dot + 1;
        while (next < spoken.size() && spoken.at(next).isSpace())
            ++next;
        const bool letterNext = next < spoken.size() && spoken.at(next).isLetter();
        if (number && word == 0) {
            spoken[dot] = u':';
        } else if (number && letterNext) {
            const bool capitalised = spoken.at(next).isUpper() && next + 1 < spoken.size() && spoken.at(next + 1).isLower();
            if (capitalised)
                spoken[next] = spoken.at(next).toLower();
        } else {
            spoken[dot] = kOneDotLeader;
        }
    }
    return spoken;
}

std::vector<SpokenSentence> SpokenSentences(const QString& text, int from)
{
    std::vector<SpokenSentence> pieces;
    const qsizetype begin = utf16Index(text, from);
    for (const SentenceSpan& span : SplitSentences(text)) {
        const qsizetype end = span.start + span.length;
        if (end <= begin)
            continue;
        const qsizetype start = std::max(span.start, begin);
        const QString sentence = text.mid(start, end - start);
        pieces.push_back({codePoints(text, start), codePoints(text, end),
                          (start == span.start ? SpeakableSentence(sentence) : sentence).toStdString()});
    }
    return pieces;
}

}  // namespace speech
