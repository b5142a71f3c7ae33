// How well SplitSentences finds German sentence ends: a corpus of paragraphs (blank lines
// between them, one sentence a line) is split with its sentences joined by a space, as a
// block's lines are, and every end found is compared with the corpus's own.
//
//   sentence_bench [corpus.txt ...] [-v]
//
// Without files: corpus.txt and heldout.txt beside this source. Prints, per file, the recall
// of sentence ends between sentences (a paragraph's last end is given and not counted) and
// the share of ends found that are not ends; -v lists each miss.
#include "sentence_splitter.h"

#include <QFile>
#include <QStringList>

#include <cstdio>
#include <set>

namespace {

struct Tally {
    int trueEnds = 0;   // ends between sentences in the corpus
    int found = 0;      // of those, found by the splitter
    int reported = 0;   // ends the splitter placed between sentences
    int falseEnds = 0;  // of those, no end in the corpus
    int sentences = 0;
    int paragraphs = 0;
};

QString context(const QString& text, qsizetype end)
{
    const qsizetype from = std::max<qsizetype>(0, end - 50);
    return text.mid(from, end - from);
}

void measure(const QStringList& sentences, bool verbose, Tally& tally)
{
    QString text;
    std::set<qsizetype> expected;  // end offsets, a paragraph's last left out
    for (const QString& s : sentences) {
        if (!text.isEmpty()) {
            expected.insert(text.size());
            text += QLatin1Char(' ');
        }
        text += s;
    }
    std::set<qsizetype> got;
    for (const SentenceSpan& span : SplitSentences(text)) {
        const qsizetype end = span.start + span.length;
        if (end < text.size())
            got.insert(end);
    }
    tally.sentences += int(sentences.size());
    ++tally.paragraphs;
    tally.trueEnds += int(expected.size());
    tally.reported += int(got.size());
    for (qsizetype end : expected) {
        if (got.count(end))
            ++tally.found;
        else if (verbose)
            std::printf("missed end: %s|%s\n", qPrintable(context(text, end)),
                        qPrintable(text.mid(end, 30)));
    }
    for (qsizetype end : got) {
        if (!expected.count(end)) {
            ++tally.falseEnds;
            if (verbose)
                std::printf("false end:  %s|%s\n", qPrintable(context(text, end)),
                            qPrintable(text.mid(end, 30)));
        }
    }
}

// Measures one corpus file and prints its figures; false when it cannot be read.
bool measureFile(const QString& path, bool verbose)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "sentence_bench: cannot read %s\n", qPrintable(path));
        return false;
    }
    Tally tally;
    QStringList paragraph;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            paragraph << line.trimmed();
            continue;
        }
        if (!paragraph.isEmpty())
            measure(paragraph, verbose, tally);
        paragraph.clear();
    }
    if (!paragraph.isEmpty())
        measure(paragraph, verbose, tally);
    const double recall = tally.trueEnds ? 100.0 * tally.found / tally.trueEnds : 100.0;
    const double falseShare = tally.reported ? 100.0 * tally.falseEnds / tally.reported : 0.0;
    std::printf("%s: %d sentences in %d paragraphs, %d sentence ends between sentences\n", qPrintable(path),
                tally.sentences, tally.paragraphs, tally.trueEnds);
    std::printf("  recall of sentence ends: %.2f %% (%d of %d)\n", recall, tally.found, tally.trueEnds);
    std::printf("  false ends: %.2f %% (%d of %d ends found)\n", falseShare, tally.falseEnds, tally.reported);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList paths;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("-v"))
            verbose = true;
        else
            paths << QString::fromLocal8Bit(argv[i]);
    }
    if (paths.isEmpty())
        paths = {QStringLiteral(PAGEVOX_SENTENCE_CORPUS "/corpus.txt"), QStringLiteral(PAGEVOX_SENTENCE_CORPUS "/heldout.txt")};
    bool ok = true;
    for (const QString& path : paths)
        ok = measureFile(path, verbose) && ok;
    return ok ? 0 : 1;
}
