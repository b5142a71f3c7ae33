// A Word file through the real window: opened by Ctrl+O like a PDF, announced and shown by its sections,
// Ctrl+G asking for a section, its headings visited in order by Ctrl+Shift+Down and its table
// walked cell by cell by Alt+Shift and the arrows.
#include "app_fixture.h"
#include "ReadingView.h"

#include <QFile>

namespace {

constexpr int kWait = 60000;

}  // namespace

TEST_F(AppTest, AWordFilesHeadingsAndTableAreReachedByTheirKeys)
{
    const QString docs = testenv::makeDir("Documents");
    testenv::makeDir("Downloads");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PAGEVOX_TEST_DATA "/files/lesetext.docx"), docs + "/stadtbuecherei.docx"));
    start(Engine::Real);
    answerPrompt("0");
    press(Qt::Key_O);
    ASSERT_TRUE(waitFor([&] {
        const Document& d = window->session().document();
        return !d.isEmpty() && d.pendingCount() == 0;
    }, kWait));
    EXPECT_TRUE(waitFor([&] { return log().contains("Das Dokument hat einen Abschnitt."); }, kWait))
        << log().join('\n').toStdString();
    EXPECT_TRUE(window->readingView()->toPlainText().startsWith(QStringLiteral("Abschnitt 1")))
        << window->readingView()->toPlainText().toStdString();
    press(Qt::Key_S);
    answerPrompt("1");
    press(Qt::Key_G);
    ASSERT_TRUE(waitFor([&] { return window->session().reader().position().block == 0; }, kWait));
    EXPECT_TRUE(log().contains("Bitte geben Sie die Abschnittsnummer ein und drücken Sie Eingabe."))
        << log().join('\n').toStdString();
    const auto textAt = [&] {
        return window->session().document().block(window->session().reader().position().block).text.simplified();
    };
    for (const QString& heading : {QStringLiteral("Ausleihe und Rückgabe"), QStringLiteral("Gebühren"),
                                   QStringLiteral("Öffnungszeiten")}) {
        press(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(waitFor([&] { return textAt() == heading; }, kWait)) << heading.toStdString() << " / "
                                                                         << textAt().toStdString();
    }
    // Back to the table's heading, into the table, down its rows and across.
    press(Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return textAt() == QStringLiteral("Gebühren"); }, kWait)) << textAt().toStdString();
    press(Qt::Key_Down);
    clearLog();
    press(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    press(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    press(Qt::Key_I);
    EXPECT_TRUE(waitFor([&] { return log().contains("Tabelle, Zeile 3 von 4, Spalte 2 von 2."); }, kWait))
        << log().join('\n').toStdString();
}
