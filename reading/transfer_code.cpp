#include "transfer_code.h"

#include "epc_payload.h"

#include <QStringList>

namespace {

// "DE89 3704 0044 0532 0130 00"
QString groupedIban(const std::string& iban)
{
    QString out;
    for (std::size_t i = 0; i < iban.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += u' ';
        out += QLatin1Char(iban[i]);
    }
    return out;
}

// "1.234,56", "114,00", "0,50"
QString germanAmount(std::int64_t cents)
{
    const QString euros = QString::number(cents / 100);
    QString grouped;
    for (qsizetype i = 0; i < euros.size(); ++i) {
        if (i > 0 && (euros.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += euros.at(i);
    }
    return grouped + u',' + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString TransferSentence(const QString& payload)
{
    const std::optional<nsocr::EpcTransfer> t = nsocr::ParseEpcPayload(payload.toStdString());
    if (!t)
        return {};
    QStringList parts = {QStringLiteral("an ") + QString::fromStdString(t->name),
                         QStringLiteral("IBAN ") + groupedIban(t->iban)};
    if (t->cents)
        parts << germanAmount(*t->cents) + QStringLiteral(" Euro");
    const std::string& purpose = t->text.empty() ? t->reference : t->text;
    if (!purpose.empty())
        parts << QStringLiteral("Verwendungszweck ") + QString::fromStdString(purpose);
    QString sentence = QStringLiteral("Überweisungscode: ") + parts.join(QStringLiteral(", "));
    if (!sentence.endsWith(u'.'))  // a purpose that ends in a full stop ends the sentence
        sentence += u'.';
    return sentence;
}
