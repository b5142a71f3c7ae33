// Structure through the real window: a bill's table, set in columns by an office program and
// going on over a page break with its header repeated, is read row by row under its headers as
// one table, and the cell keys move through it and say where they are; a manual's headings, named
// by its outline, are visited in order by the heading keys.
#include "app_fixture.h"
#include "ReadingView.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr int kWait = 60000;

// Two A4 pages: a sentence, then a table of three columns (the amounts right-aligned) whose
// rows go on on the second page under the header again, then a closing sentence.
bool writeBill(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    QPainter p;
    if (!p.begin(&writer))
        return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(11);
    const auto row = [&](int y, const QString& a, const QString& b, const QString& c, bool bold = false) {
        font.setBold(bold);
        p.setFont(font);
        p.drawText(250, y, a);
        p.drawText(1100, y, b);
        const int width = p.fontMetrics().horizontalAdvance(c);
        p.drawText(2200 - width, y, c);
    };
    font.setBold(false);
    p.setFont(font);
    p.drawText(250, 400, QStringLiteral("Ihre Rechnung für das Jahr 2025."));
    row(600, "Leistung", "Zeitraum", "Betrag", true);
    const QStringList items = {"Grundpreis", "Arbeitspreis", "Messstelle", "Abschlag Januar", "Abschlag Februar"};
    for (int i = 0; i < items.size(); ++i)
        row(700 + 90 * i, items.at(i), QStringLiteral("01.01.–31.12."), QStringLiteral("%1,00 €").arg(100 + i));
    if (!writer.newPage())
        return false;
    row(400, "Leistung", "Zeitraum", "Betrag", true);
    row(500, "Abschlag März", "01.03.–31.03.", "105,00 €");
    row(590, "Gutschrift", "2025", "12,50 €");
    font.setBold(false);
    p.setFont(font);
    p.drawText(250, 800, QStringLiteral("Bitte überweisen Sie den Betrag bis zum 15. Januar."));
    return p.end();
}

// The sentences heard, each sentence that started again taken once. When the second page joins
// the table while a sentence of it is heard, that sentence starts again from the new text: the
// table's opening then with the whole table's rows.
QStringList withoutRestarts(const QStringList& heard)
{
    const QString opening = QStringLiteral("Tabelle mit 3 Spalten und ");
    QStringList once;
    for (const QString& s : heard) {
        if (!once.isEmpty() && (once.last() == s || (once.last().startsWith(opening) && s.startsWith(opening))))
            once.removeLast();
        once << s;
    }
    return once;
}

}  // namespace

TEST_F(AppTest, ABillsTableIsReadRowByRowAndWalkedCellByCell)
{
    const QString docs = testenv::makeDir("Documents");
    testenv::makeDir("Downloads");
    ASSERT_TRUE(writeBill(docs + "/rechnung.pdf"));
    start(Engine::Real);
    QStringList heard;
    QObject::connect(&window->session(), &ReadingSession::sentenceHeard, window.get(), [&](ReadingPosition at) {
        const DocumentBlock& b = window->session().document().block(at.block);
        heard << b.text.mid(b.sentences.at(at.sentence).start, b.sentences.at(at.sentence).length);
    });
    answerPrompt("0");
    press(Qt::Key_O);
    ASSERT_TRUE(waitFor([&] { return heard.contains("Ende der Tabelle."); }, kWait)) << heard.join('\n').toStdString();
    heard = withoutRestarts(heard);
    // The table's opening counts the rows known when it is heard: all eight, or the first page's
    // six when the reader reaches it before the second page is recognised.
    const auto opening = std::find_if(heard.cbegin(), heard.cend(),
                                      [](const QString& s) { return s.startsWith("Tabelle mit 3 Spalten und "); });
    ASSERT_NE(opening, heard.cend()) << heard.join('\n').toStdString();
    const int start = static_cast<int>(opening - heard.cbegin());
    EXPECT_EQ(heard.mid(start + 1, 3),
              (QStringList{"Zeile 1: Leistung, Zeitraum, Betrag.",
                           "Zeile 2: Leistung: Grundpreis, Zeitraum: 01.01.–31.12., Betrag: 100,00 Euro.",
                           "Zeile 3: Leistung: Arbeitspreis, Zeitraum: 01.01.–31.12., Betrag: 101,00 Euro."}));
    EXPECT_EQ(std::count_if(heard.cbegin(), heard.cend(), [](const QString& s) { return s.startsWith("Tabelle mit"); }), 1);
    // The rows on the second page go on from the first: no second table, no repeated header.
    EXPECT_TRUE(heard.contains("Zeile 7: Leistung: Abschlag März, Zeitraum: 01.03.–31.03., Betrag: 105,00 Euro."))
        << heard.join('\n').toStdString();
    EXPECT_EQ(heard.count(QStringLiteral("Ende der Tabelle.")), 1);
    // The view shows each page's part as a grid of aligned columns.
    const QString shown = window->readingView()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Grundpreis       │ 01.01.–31.12. │ 100,00 €"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Abschlag März │ 01.03.–31.03. │ 105,00 €"))) << shown.toStdString();

    // Back into the table; down to the last row of the first page, over the break, to the edge.
    press(Qt::Key_S);
    answerPrompt("1");
    press(Qt::Key_G);
    ASSERT_TRUE(waitFor([&] { return window->session().reader().position().block == 0; }, kWait));
    press(Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return window->session().reader().position().block == 1; }, kWait));
    clearLog();
    press(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    press(Qt::Key_I);
    ASSERT_TRUE(waitFor([&] { return log().contains("Tabelle, Zeile 7 von 8, Spalte 2 von 3."); }, kWait))
        << log().join('\n').toStdString();
    EXPECT_EQ(window->session().document().block(window->session().reader().position().block).page, 2);
    press(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    press(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return log().contains("Rand der Tabelle."); }, kWait)) << log().join('\n').toStdString();
    // Outside the table the keys say so.
    press(Qt::Key_Down);
    press(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitFor([&] { return log().contains("Hier ist keine Tabelle."); }, kWait)) << log().join('\n').toStdString();
}

// The documentation of a LaTeX package, typeset by XeLaTeX with an outline: Ctrl+Shift+Down visits
// the outline's headings in order, then says there is none further; Ctrl+Shift+Up goes back.
TEST_F(AppTest, AManualsHeadingsAreVisitedInTheOrderOfItsOutline)
{
    const QString docs = testenv::makeDir("Documents");
    testenv::makeDir("Downloads");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PAGEVOX_TEST_DATA "/quran-de-doc.pdf"), docs + "/quran-de.pdf"));
    start(Engine::Real);
    QStringList heard;
    QObject::connect(&window->session(), &ReadingSession::sentenceHeard, window.get(), [&](ReadingPosition at) {
        const DocumentBlock& b = window->session().document().block(at.block);
        if (b.heading > 0)
            heard << b.text.simplified();
    });
    answerPrompt("0");
    press(Qt::Key_O);
    ASSERT_TRUE(waitFor([&] {
        const Document& d = window->session().document();
        return !d.isEmpty() && d.pendingCount() == 0 && d.pageCount() == 3;
    }, kWait));
    const QStringList outline = {"Contents", "1 Introduction", "2 Loading The Package", "Options of The Package",
                                 "4 Differences between quran and quran-de",
                                 "4.1 How to Change the Current German Translation",
                                 "4.2 How to Get the Name of Current German Translation",
                                 "4.3 How to Typeset the German Translation"};
    // The table of contents, its page numbers set flush right without leaders, is no table.
    const Document& document = window->session().document();
    for (int i = 0; i < document.blockCount(); ++i)
        EXPECT_TRUE(document.block(i).page > 1 || document.block(i).kind != BlockKind::Table) << document.block(i).text.toStdString();
    // From the first page on.
    press(Qt::Key_S);
    answerPrompt("1");
    press(Qt::Key_G);
    ASSERT_TRUE(waitFor([&] { return window->session().reader().position().block == 0; }, kWait));
    const auto headingAt = [&] {
        const ReadingPosition at = window->session().reader().position();
        return window->session().document().block(at.block).text.simplified();
    };
    for (const QString& heading : outline) {
        press(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(waitFor([&] { return headingAt() == heading; }, kWait)) << heading.toStdString() << " / "
                                                                            << headingAt().toStdString();
    }
    clearLog();
    press(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitFor([&] { return log().contains("Keine weitere Überschrift."); }, kWait)) << log().join('\n').toStdString();
    press(Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitFor([&] { return headingAt() == outline.at(6); }, kWait)) << headingAt().toStdString();
    EXPECT_TRUE(waitFor([&] { return heard.contains(outline.at(7)); }, kWait)) << heard.join('|').toStdString();
}
