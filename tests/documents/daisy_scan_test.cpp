// The talking book of a scanned document through the real window: an 8-page PDF of pictures
// only is opened with Ctrl+O and recognised, then saved with Ctrl+E and Ctrl+Shift+E. The book
// is checked by daisy_check.py (every page and section in the ncc, every link resolved, the
// clips against the audio's length), and its text is as close to what was printed as the
// text file of Ctrl+E is.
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

// Page p shows one or two of the sample paragraphs, so that pages differ in length.
QStringList pageParagraphs(int page)
{
    const QStringList all = pagerender::sampleParagraphs();
    QStringList paragraphs{all.at((page - 1) % all.size())};
    if (page % 2 == 0)
        paragraphs << all.at(page % all.size());
    return paragraphs;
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

    QString docs;
};

}  // namespace

TEST_F(DaisyScan, AnEightPageScanGivesABookOfEveryPageAsTrueToThePrintAsTheTextFile)
{
    QList<docfiles::PdfPage> pdfPages;
    QStringList printed;
    for (int p = 1; p <= kPages; ++p) {
        const pagerender::Page page = pagerender::renderParagraphs(pageParagraphs(p));
        pdfPages << docfiles::imagePage(page.image);
        printed << page.text();
    }
    ASSERT_TRUE(docfiles::writePdf(docs + "/scan.pdf", pdfPages));
    start(Engine::Real);

    answerPrompt("0");
    press(Qt::Key_O);
    // Recognition may go on while the first pages are read: the book is saved once the last
    // page has text.
    ASSERT_TRUE(waitFor([this] {
        return !window->textBufferPages().isEmpty() && window->textBufferPages().last() == kPages &&
               !window->inputStopped() && !window->recognising();
    }, kWait)) << log().join('\n').toStdString();

    clearLog();
    press(Qt::Key_E);
    ASSERT_TRUE(outcome().startsWith("Die Audiodatei ")) << log().join('\n').toStdString();
    const QString textFile = entry("*.txt", QDir::Files);
    ASSERT_FALSE(textFile.isEmpty());
    clearLog();
    press(Qt::Key_E, kShiftCtrl);
    ASSERT_TRUE(outcome().startsWith("Das DAISY-Hörbuch ")) << log().join('\n').toStdString();
    const QString book = entry("*", QDir::Dirs);
    ASSERT_FALSE(book.isEmpty());

    QStringList pages, sections;
    for (int p = 1; p <= kPages; ++p) {
        pages << QString::number(p);
        sections << QString("1:Seite %1").arg(p);
    }
    EXPECT_EQ(check(book, pages.join(','), sections.join('|')), "ok");

    const QString source = printed.join("\r\n");
    const double bookRate = pagerender::charErrorRate(source, contentText(book + "/content.html"));
    const double fileRate = pagerender::charErrorRate(source, readText(textFile));
    EXPECT_LE(fileRate, 0.02);
    EXPECT_NEAR(bookRate, fileRate, 0.002) << contentText(book + "/content.html").toStdString();
}
