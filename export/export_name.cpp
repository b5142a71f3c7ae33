#include "export_name.h"

#include <QRegularExpression>

namespace {

bool refused(QChar c)
{
    static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
    return c.unicode() < 32 || c.unicode() == 0x7F || kRefused.contains(c);
}

QString firstWords(const QString& text)
{
    const QStringList words = CleanFileName(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString result;
    for (const QString& word : words.mid(0, kNameWords)) {
        const qsizetype length = result.size() + (result.isEmpty() ? 0 : 1) + word.size();
        if (length > kNameChars) {
            if (result.isEmpty())
                result = word.left(kNameChars);
            break;
        }
        if (!result.isEmpty())
            result += QLatin1Char(' ');
        result += word;
    }
    return CleanFileName(result);
}

}  // namespace

QString CleanFileName(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text)
        cleaned += refused(c) || c.isSpace() ? QChar(QLatin1Char(' ')) : c;
    cleaned = cleaned.simplified();
    qsizetype begin = 0;
    qsizetype end = cleaned.size();
    const auto trimmed = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    while (begin < end && trimmed(cleaned.at(begin)))
        ++begin;
    while (end > begin && trimmed(cleaned.at(end - 1)))
        --end;
    return cleaned.mid(begin, end - begin);
}

QString ExportBaseName(const QDateTime& when, const QStringList& blocks)
{
    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd HH-mm"));
    const QString words = blocks.isEmpty() ? QString() : firstWords(blocks.first());
    return words.isEmpty() ? stamp : stamp + QLatin1Char(' ') + words;
}

QString NumberedName(const QString& base, int n)
{
    return n <= 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
}
