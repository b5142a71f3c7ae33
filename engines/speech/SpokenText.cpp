#include "SpokenText.h"

#include "epc_payload.h"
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

bool isIbanCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The groups of an IBAN written from `at` on in groups of four, parted by single spaces (the
// last may be shorter): where each group ends. The longest run of groups that is a valid IBAN
// (a word after it, a BIC, is not taken for a group); empty when there is none.
std::vector<qsizetype> ibanGroups(const QString& s, qsizetype at)
{
    std::vector<qsizetype> ends;
    for (qsizetype i = at;;) {
        qsizetype j = i;
        while (j < s.size() && j - i < 5 && isIbanCharacter(s.at(j)))
            ++j;
        if (j == i || j - i > 4 || (j < s.size() && s.at(j).isLetterOrNumber()))
            break;
        ends.push_back(j);
        if (j - i < 4 || j + 1 >= s.size() || s.at(j) != u' ' || !isIbanCharacter(s.at(j + 1)))
            break;
        i = j + 1;
    }
    // The country's letters and the check digits first.
    if (ends.empty() || ends.front() - at != 4 || !s.at(at).isUpper() || !s.at(at + 1).isUpper() ||
        !s.at(at + 2).isDigit() || !s.at(at + 3).isDigit())
        return {};
    for (; !ends.empty(); ends.pop_back()) {
        std::string iban;
        for (qsizetype k = at; k < ends.back(); ++k)
            if (s.at(k) != u' ')
                iban += static_cast<char>(s.at(k).unicode());
        if (nsocr::IsValidIban(iban))
            break;
    }
    return ends;
}

// Spells each IBAN written in groups after the word "IBAN" (see SpeakableSentence).
QString spelledIbans(const QString& s, std::vector<int>* added)
{
    QString out;
    int codePoint = 0;  // in `out`
    auto put = [&](QChar c, bool isAdded) {
        if (isAdded && added)
            added->push_back(codePoint);
        out += c;
        if (!c.isLowSurrogate())
            ++codePoint;
    };
    constexpr QStringView kWord = u"IBAN ";
    for (qsizetype i = 0; i < s.size();) {
        const bool word = QStringView(s).mid(i, kWord.size()) == kWord && (i == 0 || !s.at(i - 1).isLetterOrNumber());
        const std::vector<qsizetype> ends = word ? ibanGroups(s, i + kWord.size()) : std::vector<qsizetype>();
        if (ends.empty()) {
            put(s.at(i++), false);
            continue;
        }
        for (qsizetype k = 0; k < kWord.size(); ++k)
            put(s.at(i++), false);
        for (std::size_t g = 0; g < ends.size(); ++g) {
            if (g > 0) {
                put(u',', true);
                put(s.at(i++), false);  // the space between the groups
            }
            for (; i < ends[g]; ++i) {
                put(s.at(i), false);
                if (i + 1 < ends[g])
                    put(u' ', true);
            }
        }
    }
    return out;
}

}  // namespace

int TextCodePoint(const SpokenSentence& sentence, int speakable)
{
    const auto before = std::lower_bound(sentence.added.begin(), sentence.added.end(), speakable);
    return sentence.start + speakable - static_cast<int>(before - sentence.added.begin());
}

std::string EnglishVoice(const std::string& voice)
{
    const std::size_t variant = voice.find('+');
    return "en" + (variant == std::string::npos ? std::string() : voice.substr(variant));
}

QString SpeakableSentence(const QString& sentence, std::vector<int>* added)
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
    return spelledIbans(spoken, added);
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
        std::vector<int> added;
        const QString speakable = start == span.start ? SpeakableSentence(sentence, &added) : sentence;
        pieces.push_back({codePoints(text, start), codePoints(text, end), speakable.toStdString(), english,
                          std::move(added)});
    }
    return pieces;
}

}  // namespace speech
