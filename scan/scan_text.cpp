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
