// Sentence ends found by scanning for end punctuation and judging the word before it and
// the word after it: German text puts a full stop after abbreviations and ordinal numbers,
// which Unicode's sentence rules take for an end.
#include "sentence_splitter.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

bool isTerminator(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'…';
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029) || c == QChar(0x2028) || c == u'\v' || c == u'\f';
}

// Quotes and brackets that close a sentence ending inside them: „Komm.“ Er ging.
bool isCloser(QChar c)
{
    // Never destroyed (as every table here): the speech thread may still use it while the
    // program's statics are torn down at exit.
    static const QString& closers = *new QString(QStringLiteral("\"'“”‘’»«›‹)]}"));
    return closers.contains(c);
}

// Quotes and brackets that may open the next sentence.
bool isOpener(QChar c)
{
    static const QString& openers = *new QString(QStringLiteral("\"'„“‚‘»«›‹([{"));
    return openers.contains(c);
}

// Abbreviations whose full stop never ends a sentence (as written, or capitalised at a
// sentence start: "Vgl.").
const QSet<QString>& abbreviations()
{
    static const QSet<QString>& words = *new QSet<QString>{
        // titles and forms of address
        "Dr", "Prof", "Dipl", "Ing", "Hr", "Hrn", "Fr", "Frl", "Fam", "Sr", "Jr", "Mr", "Mrs", "Ms", "St", "Gebr",
        "Inh", "med", "jur", "phil", "rer", "nat", "dent", "vet", "habil", "Kfm",
        // references in laws, books and letters
        "Nr", "Nrn", "Abs", "Ziff", "Buchst", "lit", "Bd", "Bde", "Aufl", "Kap", "Abb", "Tab", "Anm", "Anh", "Anl",
        "Hrsg", "hrsg", "Jg", "Jh", "Jhd", "Rn", "Rdnr", "Az", "Betr", "betr", "Bl", "Pkt", "Tel", "Mob", "Str",
        "Hbf", "Abt", "Fa", "Co", "Ausg", "Urt", "Beschl", "zit", "vs", "Verf", "Hd", "Zi", "Zif", "erm",
        // words of running text
        "bzw", "ca", "vgl", "evtl", "ggf", "ggfs", "inkl", "zzgl", "exkl", "bspw", "sog", "gem", "lt", "bzgl",
        "bez", "ehem", "eigtl", "allg", "ggü", "insb", "insbes", "bes", "einschl", "mind", "max", "zw",
        "geb", "gest", "verh", "dt", "engl", "frz", "lat", "evang", "kath", "röm", "urspr", "tägl", "Mio", "Mrd",
        "Tsd",
        // weekdays and months
        "Mo", "Di", "Mi", "Do", "Sa", "Feb", "Febr", "Mär", "Apr", "Jun", "Jul", "Aug", "Sep", "Sept", "Okt", "Nov",
        "Dez"};
    // Units ("24 Std.", "90 Min.") end a sentence before a capital as any word does.
    return words;
}

// Abbreviations that are also words or names: not an end only before a number ("Art. 3").
const QSet<QString>& abbreviationsBeforeNumbers()
{
    static const QSet<QString>& words = *new QSet<QString>{"Art", "Jan", "So"};
    return words;
}

// Month names: "am 3. Oktober" is a date, not a sentence ending in 3.
bool isMonth(const QString& word)
{
    static const QSet<QString>& months = *new QSet<QString>{"Januar", "Jänner", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                         "August", "September", "Oktober", "November", "Dezember", "Jan", "Feb",
                                         "Mär", "Apr", "Jun", "Jul", "Aug", "Sep", "Sept", "Okt", "Nov", "Dez"};
    return months.contains(word);
}

// Words before a number that make it an ordinal: "der 2. Weltkrieg", "zum 5. Mal".
bool takesOrdinal(const QString& word)
{
    static const QSet<QString>& words = *new QSet<QString>{
        "der",    "die",    "das",    "dem",    "den",    "des",    "am",     "im",     "zum",    "zur",
        "vom",    "beim",   "ein",    "eine",   "einem",  "einen",  "einer",  "eines",  "jeder",  "jede",
        "jedes",  "jedem",  "jeden",  "ihr",    "ihre",   "ihrem",  "ihren",  "ihres",  "sein",   "seine",
        "seinem", "seinen", "seines", "unser",  "unsere", "unserem", "unseren", "mein", "meine",  "meinem",
        "meinen", "dieser", "diese",  "dieses", "diesem", "diesen", "Der",    "Die",    "Das",    "Am",
        "Im",     "Zum",    "Zur",    "Vom",    "Beim",   "Ein",    "Eine",   "Jeder",  "Jede",   "Jedes",
        "Dieser", "Diese",  "Dieses", "Ihr",    "Ihre",   "Sein",   "Seine",  "Unser",  "Unsere", "Mein",
        "Meine"};
    return words.contains(word);
}

// Nouns that follow an ordinal number: "im 3. Stock", "das 5. Mal".
bool isOrdinalNoun(const QString& word)
{
    static const QSet<QString>& nouns = *new QSet<QString>{
        "Klasse",  "Platz",       "Stock",      "Etage",    "Obergeschoss", "Mal",    "Jahrhundert",
        "Jahrtausend", "Jahrestag", "Geburtstag", "Auflage", "Kapitel",   "Liga",   "Runde",
        "Quartal", "Halbjahr",    "Semester",   "Weltkrieg", "Stelle",     "Sitzung", "Lebensjahr",
        "Schuljahr", "Ausgabe",   "Advent",     "Bundesliga", "Spieltag",  "Tag",    "Woche",
        "Monat",   "Jahr",        "Reihe",    "Sinfonie",    "Symphonie", "Folge",
        "Staffel", "Wahlperiode", "Legislaturperiode", "Kongress", "Parteitag", "Änderung",
        "Nachtrag", "Gesetz",     "Verordnung", "Absatz",   "Satz",        "Teil",   "Band",
        "Kalenderwoche", "Rang",  "Grad",       "Ordnung",  "Generation",  "Person", "Hälfte",
        "Jubiläum", "Todestag", "Hochzeitstag", "Lesung", "Tabellenplatz", "Halbzeit", "Spielzeit"};
    return nouns.contains(word);
}

// The run of letters and digits that ends at `end` (exclusive).
QString wordBefore(const QString& text, qsizetype end)
{
    qsizetype begin = end;
    while (begin > 0 && text.at(begin - 1).isLetterOrNumber())
        --begin;
    return text.mid(begin, end - begin);
}

// The run of non-blank characters that ends at `end`, opening quotes and brackets left off.
QString tokenBefore(const QString& text, qsizetype end)
{
    qsizetype begin = end;
    while (begin > 0 && !text.at(begin - 1).isSpace())
        --begin;
    while (begin < end && isOpener(text.at(begin)))
        ++begin;
    return text.mid(begin, end - begin);
}

// The word that starts at `at` (after opening quotes and brackets): letters, or digits.
QString wordAt(const QString& text, qsizetype at)
{
    while (at < text.size() && isOpener(text.at(at)))
        ++at;
    qsizetype end = at;
    while (end < text.size() && text.at(end).isLetterOrNumber())
        ++end;
    return text.mid(at, end - at);
}

bool isNumber(const QString& word)
{
    if (word.isEmpty())
        return false;
    for (QChar c : word)
        if (!c.isDigit())
            return false;
    return true;
}

bool isAcronym(const QString& word)
{
    if (word.size() < 2)
        return false;
    for (QChar c : word)
        if (!c.isUpper() && !c.isDigit())
            return false;
    return true;
}

QString lowerFirst(const QString& word)
{
    return word.isEmpty() ? word : word.at(0).toLower() + word.mid(1);
}

// "u. Ä.", "o. ä.": ends a list, and with it often a sentence.
bool endsLikeList(const QString& text, qsizetype wordStart, const QString& word)
{
    if (word != u"Ä" && word != u"ä")
        return false;
    const QString before = tokenBefore(text, std::max<qsizetype>(0, wordStart - 1));
    return wordStart >= 2 && text.at(wordStart - 1).isSpace() && (before == u"u." || before == u"o.");
}

// A number followed by a full stop: an ordinal (no end) when a month, a date's next number,
// or a noun after an article or preposition follows.
bool isOrdinal(const QString& text, qsizetype numberStart, const QString& number, const QString& next)
{
    if (numberStart > 0 && (text.at(numberStart - 1) == u'.' || text.at(numberStart - 1) == u','))
        return false;  // the end of 1.000 or 3,5
    if (number.size() > 3)
        return false;  // a year or an amount
    if (number.size() <= 2 && (isMonth(next) || isNumber(next)))
        return true;
    if (isOrdinalNoun(next))
        return true;
    const QString before = wordBefore(text, std::max<qsizetype>(0, numberStart - 1));
    const bool afterWord = numberStart >= 1 && text.at(numberStart - 1).isSpace();
    return afterWord && takesOrdinal(before) && !next.isEmpty() && next.at(0).isUpper();
}

// Whether the full stop at `dot`, followed by blanks and then the word `next`, ends the
// sentence that starts at `sentenceStart`.
bool fullStopEnds(const QString& text, qsizetype sentenceStart, qsizetype dot, const QString& next)
{
    const QString word = wordBefore(text, dot);
    if (word.isEmpty())
        return true;  // after a bracket, a quote, a sign
    const qsizetype wordStart = dot - word.size();
    if (isNumber(word))  // a sentence's first number is the label of a list's item: "2. Die Kaution …"
        return wordStart > sentenceStart && !isOrdinal(text, wordStart, word, next);
    const QString token = tokenBefore(text, dot);
    if (token.left(token.size() - word.size()).contains(u'.')) {
        // "z.B", "d.h", "i.d.R", "Dipl.-Kfm": parts of an abbreviation written closed
        static const QRegularExpression& closed = *new QRegularExpression(QStringLiteral("^(\\p{L}{1,4}[.-]+)+\\p{L}{1,4}$"));
        if (closed.match(token).hasMatch() && !token.startsWith(QLatin1String("www.")))
            return word == u"Ä" || word == u"ä";  // "u.Ä." ends a list, and often a sentence
    }
    const QChar beforeWord = wordStart > 0 ? text.at(wordStart - 1) : QChar(u' ');
    const bool standsAlone = beforeWord.isSpace() || beforeWord == u'.' || isOpener(beforeWord);
    if (word.size() == 1 && standsAlone)
        return endsLikeList(text, wordStart, word);  // an initial, or part of "z. B."
    if (word.size() == 1)
        return true;  // a unit: "km/h", "°C"
    if (word.endsWith(QLatin1String("str")) && isNumber(next))
        return false;  // "Hauptstr. 17"
    if (abbreviations().contains(word) || abbreviations().contains(lowerFirst(word)))
        return false;
    if (abbreviationsBeforeNumbers().contains(word) && isNumber(next))
        return false;
    // "usw.", "etc.", "ff." and every other word end the sentence before a capital, except
    // that "ff." goes on into the law it cites: "§§ 5 ff. BGB".
    if (word == u"ff" && isAcronym(next))
        return false;
    return true;
}

// Whether the terminators [from, to), their closers up to `closed`, and the blanks after
// them end the sentence that starts at `sentenceStart`. `next` is the index of the next non-blank character.
bool endsHere(const QString& text, qsizetype sentenceStart, qsizetype from, qsizetype to, qsizetype closed,
              qsizetype next)
{
    const QString nextWord = wordAt(text, next);
    if (!nextWord.isEmpty() && nextWord.at(0).isLower())
        return false;  // "… sagte er", "z. B. die", „Wohin?“ fragte sie
    const QString run = text.mid(from, to - from);
    if (run.contains(u'!') || run.contains(u'?'))
        return true;
    if (run.contains(u'…') || run.size() > 1) {
        // an ellipsis; "[…]" marks words left out of a quotation
        const bool omission = from > 0 && (text.at(from - 1) == u'[' || text.at(from - 1) == u'(') &&
                              closed > to && (text.at(to) == u']' || text.at(to) == u')');
        return !omission;
    }
    if (closed > to)
        return true;  // „Komm.“ Er ging.
    return fullStopEnds(text, sentenceStart, from, nextWord);
}

}  // namespace

QVector<SentenceSpan> SplitSentences(const QString& text)
{
    QVector<SentenceSpan> spans;
    qsizetype start = -1;  // first character of the sentence being read, -1 between sentences
    auto close = [&](qsizetype end) {
        if (start < 0)
            return;  // between sentences: nothing to close
        qsizetype last = end;
        while (last > start && text.at(last - 1).isSpace())
            --last;
        if (last > start)
            spans.append({start, last - start});
        start = -1;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (isLineBreak(c)) {
            close(i);
            ++i;
            continue;
        }
        if (start < 0) {
            if (!c.isSpace())
                start = i;
            ++i;
            continue;
        }
        if (!isTerminator(c)) {
            ++i;
            continue;
        }
        qsizetype to = i;
        while (to < text.size() && isTerminator(text.at(to)))
            ++to;
        qsizetype closed = to;
        while (closed < text.size() && isCloser(text.at(closed)))
            ++closed;
        qsizetype next = closed;
        while (next < text.size() && text.at(next).isSpace() && !isLineBreak(text.at(next)))
            ++next;
        const bool blank = next > closed || next == text.size() || isLineBreak(text.at(next));
        if (blank && (next == text.size() || isLineBreak(text.at(next)) || endsHere(text, start, i, to, closed, next)))
            close(closed);
        i = std::max(closed, i + 1);
    }
    if (start >= 0)
        close(text.size());
    return spans;
}
