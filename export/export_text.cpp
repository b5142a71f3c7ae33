#include "export_text.h"

QString ExportText(const QStringList& blocks, const QVector<int>& pages)
{
    const auto pageOf = [&pages](qsizetype i) { return i < pages.size() ? pages.at(i) : 1; };
    QString text;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i > 0) {
            const int breaks = pageOf(i) - pageOf(i - 1);
            text += breaks > 0 ? QString(breaks, QLatin1Char('\f')) + QLatin1Char('\n') : QStringLiteral("\n");
        }
        text += blocks.at(i) + QLatin1Char('\n');
    }
    return text;
}
