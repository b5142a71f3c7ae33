#include "running_heads.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Blocks this near a page's top or foot can be a running head.
constexpr int kZone = 2;
// A running head is one line: no longer than this, and of no more words.
constexpr qsizetype kMaxLength = 100;
constexpr qsizetype kMaxWords = 14;

bool IsCandidate(const QString& text)
{
    const QString line = text.simplified();
    if (line.isEmpty() || line.size() > kMaxLength || line.count(QLatin1Char(' ')) + 1 > kMaxWords)
        return false;
    // A sentence of the text ends with its mark; a head does not (a page number is no sentence).
    const QChar last = line.back();
    return !(last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?')) ||
           PageNumberOf(line) > 0;
}

// The text as compared across pages: case, spacing and the numbers in it do not count.
QString KeyOf(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    return text.simplified().toLower().replace(digits, QStringLiteral("#"));
}

bool InZone(int index, int count) { return index < kZone || index >= count - kZone; }

}  // namespace

int PageNumberOf(const QString& text)
{
    static const QRegularExpression pageNumber(
        QStringLiteral("^[-–—\\s]*(?:(?:Seite|S\\.|Page|p\\.)\\s*)?(\\d{1,4})(?:\\s*(?:von|/|of)\\s*\\d{1,4})?[-–—\\s]*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pageNumber.match(text.simplified());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QVector<HeadCandidate> HeadCandidatesOf(const QStringList& blocks)
{
    QVector<HeadCandidate> candidates;
    const auto count = static_cast<int>(blocks.size());
    for (int b = 0; b < count; ++b)
        if (InZone(b, count) && IsCandidate(blocks[b]))
            candidates.append({b, KeyOf(blocks[b]), PageNumberOf(blocks[b])});
    return candidates;
}

QVector<QVector<bool>> MarkRunningHeads(const QVector<QVector<HeadCandidate>>& candidates,
                                        const QVector<int>& blockCounts)
{
    QVector<QVector<bool>> marks;
    marks.reserve(blockCounts.size());
    for (const int count : blockCounts)
        marks.append(QVector<bool>(count, false));
    const auto withText =
        static_cast<int>(std::count_if(blockCounts.cbegin(), blockCounts.cend(), [](int count) { return count > 0; }));
    if (withText < 2)
        return marks;

    // On how many pages each key stands near the top or foot.
    QHash<QString, int> pagesWith;
    for (const QVector<HeadCandidate>& page : candidates) {
        QSet<QString> keys;
        for (const HeadCandidate& candidate : page)
            keys.insert(candidate.key);
        for (const QString& key : keys)
            pagesWith[key]++;
    }
    const int enough = std::max(2, (withText + 2) / 3);

    int marked = 0;
    int total = 0;
    for (int p = 0; p < blockCounts.size(); ++p) {
        total += blockCounts[p];
        for (const HeadCandidate& candidate : candidates[p]) {
            const bool repeated = pagesWith.value(candidate.key) >= enough;
            const bool ownNumber = candidate.number == p + 1;
            if (repeated || ownNumber) {
                marks[p][candidate.index] = true;
                ++marked;
            }
        }
    }
    if (marked == total)
        for (QVector<bool>& page : marks)
            page.fill(false);
    return marks;
}

QVector<QVector<bool>> FindRunningHeads(const QVector<QStringList>& pages)
{
    QVector<QVector<HeadCandidate>> candidates;
    QVector<int> counts;
    for (const QStringList& blocks : pages) {
        candidates.append(HeadCandidatesOf(blocks));
        counts.append(static_cast<int>(blocks.size()));
    }
    return MarkRunningHeads(candidates, counts);
}
