#include "block_forms.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Appends a sentence to a spoken block.
void Say(SpokenBlock& block, const QString& sentence, int row = -1)
{
    if (!block.text.isEmpty())
        block.text += QLatin1Char(' ');
    block.sentences.append(SentenceSpan{block.text.size(), sentence.size()});
    block.text += sentence;
    block.sentenceRows.append(row);
}

// A sentence's end: a full stop unless the text already closes with one.
QString Closed(const QString& text)
{
    return text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!')) || text.endsWith(QLatin1Char('?'))
               ? text
               : text + QLatin1Char('.');
}

// An amount's currency sign as it is spoken: "114,00 €" and "€ 114,00" are "114,00 Euro".
QString Spoken(QString cell)
{
    static const QRegularExpression leadingEuro(QStringLiteral("^€\\s*(.+)$"));
    if (const auto m = leadingEuro.match(cell); m.hasMatch())
        cell = m.captured(1) + QStringLiteral(" €");
    cell.replace(QStringLiteral("€"), QStringLiteral("Euro"));
    return cell.simplified();
}

}  // namespace

TableCells TableOf(const QString& text)
{
    TableCells rows;
    int columns = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QStringList cells = line.split(QLatin1Char('\t'));
        for (QString& cell : cells)
            cell = cell.simplified();
        // An empty first row stands for a header the table lacks; other empty rows are left out.
        if (!rows.isEmpty() && std::all_of(cells.cbegin(), cells.cend(), [](const QString& c) { return c.isEmpty(); }))
            continue;
        columns = std::max(columns, static_cast<int>(cells.size()));
        rows.append(cells);
    }
    for (QStringList& row : rows)
        while (row.size() < columns)
            row.append(QString());
    return rows;
}

QString SpokenCell(const TableCells& cells, int row, int column)
{
    const QString header = row > 0 ? Spoken(cells.value(0).value(column)) : QString();
    QString cell = Spoken(cells.value(row).value(column));
    if (cell.isEmpty())
        cell = QStringLiteral("leer");
    return header.isEmpty() ? cell : header + QStringLiteral(": ") + cell;
}

bool Headed(const TableCells& cells)
{
    return !cells.isEmpty() && std::any_of(cells.first().cbegin(), cells.first().cend(),
                                           [](const QString& c) { return !c.isEmpty(); });
}

SpokenBlock SpokenTable(const TableCells& cells, int firstRow, int rowNumberOffset, int rowCount, bool ends)
{
    SpokenBlock block;
    const int columns = cells.isEmpty() ? 0 : static_cast<int>(cells.first().size());
    const int unheaded = Headed(cells) ? 0 : 1;  // a table without header counts its rows from its first
    if (firstRow == 0)
        Say(block, QStringLiteral("Tabelle mit %1 Spalten und %2 Zeilen.").arg(columns).arg(rowCount - unheaded));
    for (int row = std::max(firstRow, unheaded); row < cells.size(); ++row) {
        QStringList parts;
        for (int column = 0; column < columns; ++column)
            if (!cells.at(row).at(column).isEmpty())
                parts << (row == 0 ? Spoken(cells.at(row).at(column)) : SpokenCell(cells, row, column));
        const int number = rowNumberOffset + row - firstRow + 1 - unheaded;
        Say(block, Closed(QStringLiteral("Zeile %1: ").arg(number) + parts.join(QStringLiteral(", "))), row);
    }
    if (ends)
        Say(block, QStringLiteral("Ende der Tabelle."));
    return block;
}

LetterHead LetterHeadOf(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char('\t'));
    const auto lines = [&](int i) {
        QStringList out;
        for (const QString& line : fields.value(i).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                out << line.simplified();
        return out;
    };
    return {fields.value(0).simplified(), lines(1), fields.value(2).simplified(), fields.value(3).simplified(), lines(4)};
}

SpokenBlock SpokenLetter(const LetterHead& head)
{
    SpokenBlock block;
    QString from = QStringLiteral("Brief");
    if (!head.sender.isEmpty())
        from += QStringLiteral(" von ") + head.sender;
    if (!head.date.isEmpty())
        from += (head.sender.isEmpty() ? QStringLiteral(" vom ") : QStringLiteral(", vom ")) + head.date;
    Say(block, Closed(from));
    if (!head.subject.isEmpty())
        Say(block, Closed(QStringLiteral("Betreff: ") + head.subject));
    return block;
}

QString LetterAbout(const LetterHead& head)
{
    const SpokenBlock spoken = SpokenLetter(head);
    QString about = spoken.text.left(spoken.sentences.first().length);
    if (!head.recipient.isEmpty())
        about += QStringLiteral(" An ") + Closed(head.recipient.join(QStringLiteral(", ")));
    if (spoken.sentences.size() > 1)
        about += QLatin1Char(' ') + spoken.text.mid(spoken.sentences.at(1).start);
    return about;
}

SpokenBlock SpokenFigure()
{
    SpokenBlock block;
    Say(block, QStringLiteral("Abbildung."));
    return block;
}

QString PrintedBlock(BlockKind kind, const QString& source, const QString& spoken)
{
    switch (kind) {
    case BlockKind::Table: {
        QStringList lines;
        for (const QStringList& row : TableOf(source))
            lines << row.join(QLatin1Char('\t'));
        return lines.join(QLatin1Char('\n'));
    }
    case BlockKind::Letter:
        return LetterHeadOf(source).lines.join(QLatin1Char('\n'));
    default:
        return spoken;
    }
}
