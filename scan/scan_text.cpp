#include "scan_text.h"

QStringList SplitScannerNames(const QString& names)
{
    QStringList list;
    QString item;
    for (QChar c : names) {
        if (c == QLatin1Char(',')) {
            list.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    if (!item.isEmpty())
        list.append(item);
    return list;
}

QString JoinLines(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            result.append(QLatin1Char(' '));
            ++i;
        } else {
            result.append(text.at(i));
        }
    }
    return result;
}
