#include "SpokenText.h"

#include "language_guess.h"
#include "sentence_splitter.h"

#include <algorithm>
#include <utility>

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

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029) || c == QChar(0x2028);
}

// The line of `text` that holds index `at`: [first, last).
std::pair<qsizetype, qsizetype> paragraphAround(const QString& text, qsizetype at)
{
    qsizetype first = at;
    while (first > 0 && !isLineBreak(text.at(first - 1)))
        --first;
    qsizetype last = at;
    while (last < text.size() && !isLineBreak(text.at(last)))
        ++last;
    return {first, last};
}

}  // namespace

std::string EnglishVoice(const std::string& voice)
{
    const std::size_t variant = voice.find('+');
    return "en" + (variant == std::string::npos ? std::string() : voice.substr(variant));
}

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
    std::pair<qsizetype, qsizetype> paragraph{-1, -1};
    bool english = false;
    for (const SentenceSpan& span : SplitSentences(text)) {
        const qsizetype end = span.start + span.length;
        if (end <= begin)
            continue;
        if (span.start >= paragraph.second) {
            paragraph = paragraphAround(text, span.start);
            english = GuessLanguage(text.mid(paragraph.first, paragraph.second - paragraph.first)) ==
                      TextLanguage::English;
        }
        const qsizetype start = std::max(span.start, begin);
        const QString sentence = text.mid(start, end - start);
        pieces.push_back({codePoints(text, start), codePoints(text, end),
                          (start == span.start ? SpeakableSentence(sentence) : sentence).toStdString(), english});
    }
    return pieces;
}

}  // namespace speech
