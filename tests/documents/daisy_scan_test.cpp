// The talking book of a document through the real window: an 8-page PDF of pictures only and a
// 3-page PDF with a text layer, each with headings, are opened with Ctrl+O (the scan is
// recognised), then saved with Ctrl+E and Ctrl+Shift+E. The book is checked by daisy_check.py
// (every page and heading in the ncc, every link resolved, the clips against the audio's
// length), and its text is as close to what was printed as the text file of Ctrl+E is.
#include "app_fixture.h"

#include "document_files.h"
#include "page_renderer.h"
#include "pulse_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace {

constexpr int kPages = 8;
constexpr int kWait = 300000;  // eight pages recognised on a busy machine
constexpr auto kShiftCtrl = Qt::ControlModifier | Qt::ShiftModifier;

QString exportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Pagevox";
}

// Page p shows one or two of the sample paragraphs, so that pages differ in length; pages 1
// and 5 begin a chapter, page 3 a section.
docfiles::PdfPage scanPage(int page)
{
    const QStringList all = pagerender::sampleParagraphs();
    QStringList paragraphs{all.at((page - 1) % all.size())};
    QVector<int> headings{0};
    if (page % 2 == 0) {
        paragraphs << all.at(page % all.size());
        headings << 0;
    }
    const QString heading = page == 1 ? "Erstes Kapitel" : page == 3 ? "Ein Abschnitt" : page == 5 ? "Zweites Kapitel" : "";
    if (!heading.isEmpty()) {
        paragraphs.prepend(heading);
        headings.prepend(page == 3 ? 2 : 1);
    }
    return docfiles::textPageWithHeadings(paragraphs, headings);
}

// The book's sentences as content.html holds them, in order, joined by spaces; page numbers
// (the page-normal spans) are not text of the document.
QString contentText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QStringList sentences;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("span"))
            continue;
        const auto attributes = xml.attributes();
        if (attributes.hasAttribute("id") && attributes.value("class") != QLatin1String("page-normal"))
            sentences << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return xml.hasError() ? "XML error: " + xml.errorString() : sentences.join(' ');
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// daisy_check.py's verdict: "ok", or its faults.
QString check(const QString& folder, const QString& pages, const QString& headings)
{
    QProcess checker;
    checker.start("/usr/bin/python3", {PAGEVOX_DAISY_CHECK, folder, pages, headings});
    if (!checker.waitForFinished(60000))
        return "checker did not finish";
    return QString::fromUtf8(checker.readAllStandardOutput() + checker.readAllStandardError()).trimmed();
}

class DaisyScan : public AppTest {
protected:
    void SetUp() override
    {
        if (!testenv::installed("espeak-ng") || QProcess::execute("/usr/bin/python3", {"-c", "import mutagen"}) != 0)
            GTEST_SKIP() << "espeak-ng or python3-mutagen not installed";
        docs = testenv::makeDir("Documents");
        testenv::makeDir("Downloads");
    }

    void TearDown() override
    {
        AppTest::TearDown();
        QDir(exportFolder()).removeRecursively();
    }

    // The export's outcome as it is logged: "... ist fertig." or why it failed.
    QString outcome()
    {
        QString line;
        waitFor([&] {
            for (const QString& l : log())
                if (l.endsWith(" ist fertig.") || l.contains("konnte nicht gespeichert werden"))
                    line = l;
            return !line.isEmpty();
        }, kWait);
        return line;
    }

    // The one entry of the export folder that matches.
    static QString entry(const QString& pattern, QDir::Filters filters)
    {
        const QStringList names = QDir(exportFolder()).entryList({pattern}, filters | QDir::NoDotAndDotDot);
        return names.size() == 1 ? exportFolder() + "/" + names.first() : QString();
    }

    // Opens the file, waits until all its pages have text, and saves it with Ctrl+E and
    // Ctrl+Shift+E: the text file and the book's folder (empty on a failure).
    void openAndSave(int pages, QString& textFile, QString& book)
    {
        answerPrompt("0");
        press(Qt::Key_O);
        // Recognition may go on while the first pages are read: the book is saved once the
        // last page has text.
        ASSERT_TRUE(waitFor([this, pages] {
            return !window->session().textBufferPages().isEmpty() && window->session().textBufferPages().last() == pages &&
                   !window->inputStopped() && !window->session().recognising();
        }, kWait)) << log().join('\n').toStdString();
        clearLog();
        press(Qt::Key_E);
        ASSERT_TRUE(outcome().startsWith("Die Audiodatei ")) << log().join('\n').toStdString();
        textFile = entry("*.txt", QDir::Files);
        clearLog();
        press(Qt::Key_E, kShiftCtrl);
        ASSERT_TRUE(outcome().startsWith("Das DAISY-Hörbuch ")) << log().join('\n').toStdString();
        book = entry("*", QDir::Dirs);
    }

    // The book's text and the text file are as true to the print as each other.
    static void expectTrueToThePrint(const QString& printed, const QString& textFile, const QString& book)
    {
        const double bookRate = pagerender::charErrorRate(printed, contentText(book + "/content.html"));
        const double fileRate = pagerender::charErrorRate(printed, readText(textFile));
        EXPECT_LE(fileRate, 0.02);
        EXPECT_NEAR(bookRate, fileRate, 0.002) << contentText(book + "/content.html").toStdString();
    }

    QString docs;
};

}  // namespace

TEST_F(DaisyScan, AnEightPageScanGivesABookOfEveryPageAndHeadingAsTrueToThePrintAsTheTextFile)
{
    QList<docfiles::PdfPage> pdfPages;
    QStringList printed;
    for (int p = 1; p <= kPages; ++p) {
        const docfiles::PdfPage page = scanPage(p);
        pdfPages << docfiles::imagePage(docfiles::scannedPage(page));
        printed << page.paragraphs;
    }
    ASSERT_TRUE(docfiles::writePdf(docs + "/scan.pdf", pdfPages));
    start(Engine::Real);
    QString textFile, book;
    ASSERT_NO_FATAL_FAILURE(openAndSave(kPages, textFile, book));
    ASSERT_FALSE(textFile.isEmpty());
    ASSERT_FALSE(book.isEmpty());

    QStringList pages;
    for (int p = 1; p <= kPages; ++p)
        pages << QString::number(p);
    EXPECT_EQ(check(book, pages.join(','), "1:Erstes Kapitel|2:Ein Abschnitt|1:Zweites Kapitel"), "ok");
    expectTrueToThePrint(printed.join("\r\n"), textFile, book);
}

TEST_F(DaisyScan, AThreePageTextDocumentGivesABookOfEveryPageAndHeading)
{
    const QStringList sample = pagerender::sampleParagraphs();
    const QList<docfiles::PdfPage> pdfPages = {
        docfiles::textPageWithHeadings({"Jahresbericht der Bibliothek", sample.at(0), "Die Räume", sample.at(1)},
                                       {1, 0, 2, 0}),
        docfiles::textPageWithHeadings({sample.at(2), "Der Lesesaal", sample.at(3)}, {0, 3, 0}),
        docfiles::textPageWithHeadings({"Die Gebühren", sample.at(4)}, {2, 0}),
    };
    QStringList printed;
    for (const docfiles::PdfPage& page : pdfPages)
        printed << page.paragraphs;
    ASSERT_TRUE(docfiles::writePdf(docs + "/bericht.pdf", pdfPages));
    start(Engine::Real);
    QString textFile, book;
    ASSERT_NO_FATAL_FAILURE(openAndSave(3, textFile, book));
    ASSERT_FALSE(textFile.isEmpty());
    ASSERT_FALSE(book.isEmpty());

    EXPECT_EQ(check(book, "1,2,3", "1:Jahresbericht der Bibliothek|2:Die Räume|3:Der Lesesaal|2:Die Gebühren"), "ok");
    expectTrueToThePrint(printed.join("\r\n"), textFile, book);
}

// A club's statutes as an office program sets them: each § line bold at the text's size, right
// above its paragraph. Each § is a section of the book.
TEST_F(DaisyScan, AStatutesBoldParagraphLinesAreSectionsOfItsBook)
{
    const QStringList sample = pagerender::sampleParagraphs();
    const int bold = docfiles::kBoldLine;
    const QList<docfiles::PdfPage> pdfPages = {
        docfiles::textPageWithHeadings({"Satzung des Vereins Lesefreunde", "§ 1 Name und Sitz", sample.at(0),
                                        "§ 2 Zweck des Vereins", sample.at(1)},
                                       {1, bold, 0, bold, 0}),
        docfiles::textPageWithHeadings({"§ 3 Gemeinnützigkeit", sample.at(2)}, {bold, 0}),
    };
    QStringList printed;
    for (const docfiles::PdfPage& page : pdfPages)
        printed << page.paragraphs;
    ASSERT_TRUE(docfiles::writePdf(docs + "/satzung.pdf", pdfPages));
    start(Engine::Real);
    QString textFile, book;
    ASSERT_NO_FATAL_FAILURE(openAndSave(2, textFile, book));
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(check(book, "1,2", "1:Satzung des Vereins Lesefreunde|2:§ 1 Name und Sitz|2:§ 2 Zweck des Vereins|"
                                 "2:§ 3 Gemeinnützigkeit"),
              "ok");
    expectTrueToThePrint(printed.join("\r\n"), textFile, book);
}
