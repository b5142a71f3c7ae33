// Opening documents through the real window: Ctrl+O reads out the files of the documents and
// downloads folders and opens the chosen one; PDFs with and without a text layer, TIFFs and
// photos are announced, listed as blocks and read with their pages; files that cannot be read
// are named in words and the program goes on.
#include "app_fixture.h"

#include "document_files.h"
#include "page_renderer.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>

namespace {

const QString kIntro = "Die Dateien werden jetzt vorgelesen, die neueste zuerst, anschließend werden Sie aufgefordert, "
                       "die Nummer einzugeben.";
const QString kAsk = "Geben Sie jetzt die Nummer ein und drücken Eingabe oder drücken Sie ESC um abzubrechen.";
const QString kNoFile = "Es wurde keine Datei gefunden. Legen Sie Dokumente in den Ordner Dokumente oder Downloads.";
const QString kRepeat = "Möchten Sie die Dateiauswahl wiederholen? Drücken Sie bitte erneut STRG + O .";
const QString kWhole = "Lese den gesamten Text.";
const QString kUnreadable = "Die Datei konnte nicht gelesen werden.";

pagerender::Page shortPage(int n) { return pagerender::renderParagraphs({pagerender::sampleParagraphs().at(n)}); }

// A scanned PDF of the given number of pages, each a short rendered paragraph.
bool writeScan(const QString& path, int count)
{
    QList<docfiles::PdfPage> pages;
    for (int p = 0; p < count; ++p)
        pages.append(docfiles::imagePage(shortPage(p % 5).image));
    return docfiles::writePdf(path, pages);
}

const QStringList kLetter = {
    "Sehr geehrte Frau Köhler,",
    "Ihr Antrag auf Erstattung der Fahrtkosten ist bei uns eingegangen. Wir melden uns in drei Wochen.",
};

class DocumentWindow : public AppTest {
protected:
    void SetUp() override
    {
        docs = testenv::makeDir("Documents");
        downloads = testenv::makeDir("Downloads");
    }

    // Sets the file's time so that the listing order is known: age 0 is the newest.
    static void age(const QString& path, int minutes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
        const QDateTime base(QDate(2025, 3, 14), QTime(12, 0));
        ASSERT_TRUE(f.setFileTime(base.addSecs(-60 * minutes), QFileDevice::FileModificationTime));
    }

    // Ctrl+O, answering the number prompt with `answer` after `meanwhile` has run.
    void openNumber(const QString& answer, const std::function<void()>& meanwhile = {}, bool accept = true)
    {
        auto* timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, timer, [=, this] {
            auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!prompt)
                return;
            timer->stop();
            timer->deleteLater();
            promptSawInputStop = window->inputStopped() && !window->action("acOpenFile")->isEnabled();
            if (meanwhile)
                meanwhile();
            prompt->setTextValue(answer);
            if (accept)
                prompt->accept();
            else
                prompt->reject();
        });
        timer->start(20);
        press(Qt::Key_O);
    }

    // Waits until the document opened (the command has ended) is recognised to its end.
    void waitRecognised()
    {
        ASSERT_TRUE(waitFor([this] { return !window->inputStopped() && !window->session().recognising(); }, 60000))
            << log().join('\n').toStdString();
    }

    QString docs, downloads;
    bool promptSawInputStop = false;
};

std::vector<int> distinct(const QVector<int>& pages)
{
    std::vector<int> out;
    for (int p : pages)
        if (out.empty() || out.back() != p)
            out.push_back(p);
    return out;
}

}  // namespace

// Each kind of document is announced, read at once, page names as they are heard, and its
// blocks can be chosen as a scan's.
TEST_F(DocumentWindow, EachKindOfDocumentIsAnnouncedReadAndListedAsBlocks)
{
    const QString textPdf = docs + "/bescheid.pdf", scanPdf = downloads + "/scan.pdf", tiff = docs + "/seiten.tif",
                  photo = downloads + "/foto.jpg";
    const QStringList second = {"Seite zwei des Bescheids.", "Bitte prüfen Sie die Angaben."};
    const QStringList third = {"Seite drei: Anlagen.", "Rechtsbehelfsbelehrung folgt."};
    ASSERT_TRUE(docfiles::writePdf(textPdf, {docfiles::textPage(kLetter), docfiles::textPage(second),
                                             docfiles::textPage(third)}));
    const pagerender::Page s1 = shortPage(0), s2 = shortPage(1), t1 = shortPage(2), t2 = shortPage(3), f1 = shortPage(4);
    ASSERT_TRUE(docfiles::writePdf(scanPdf, {docfiles::imagePage(s1.image), docfiles::imagePage(s2.image)}));
    ASSERT_TRUE(docfiles::writeTiff(tiff, {t1.image, t2.image}));
    ASSERT_TRUE(f1.image.save(photo, "JPG", 90));
    age(textPdf, 0);
    age(scanPdf, 10);
    age(tiff, 60 * 24);
    age(photo, 60 * 48);
    start(Engine::Real);

    const struct {
        const char* number;
        QString pagesSentence;
        QString text;  // expected, when recognised
        std::vector<int> pages;
    } cases[] = {
        {"0", "Das Dokument hat 3 Seiten.", QString(), {1, 2, 3}},
        {"1", "Das Dokument hat 2 Seiten.", s1.text() + "\r\n" + s2.text(), {1, 2}},
        {"2", "Das Dokument hat 2 Seiten.", t1.text() + "\r\n" + t2.text(), {1, 2}},
        {"3", "Das Dokument hat eine Seite.", f1.text(), {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        clearLog();
        openNumber(c.number);
        waitRecognised();
        const QStringList heard = log();
        ASSERT_GE(heard.size(), 7) << heard.join('\n').toStdString();
        EXPECT_EQ(heard.mid(0, 6), QStringList({kIntro, "Datei Nummer 0, bescheid.pdf, vom 14. März 2025",
                                                "Datei Nummer 1, scan.pdf, vom 14. März 2025",
                                                "Datei Nummer 2, seiten.tif, vom 13. März 2025",
                                                "Datei Nummer 3, foto.jpg, vom 12. März 2025", kAsk}));
        EXPECT_EQ(heard.at(6), c.pagesSentence);
        const QStringList& blocks = window->session().textBuffer();
        ASSERT_EQ(window->session().textBufferPages().size(), blocks.size());
        EXPECT_EQ(distinct(window->session().textBufferPages()), c.pages);
        if (c.text.isEmpty())
            EXPECT_EQ(blocks.join(' '), (kLetter + second + third).join(' '));
        else
            EXPECT_LE(pagerender::charErrorRate(c.text, blocks.join(' ')), 0.02) << blocks.join('\n').toStdString();
        EXPECT_TRUE(window->readingMode());
        // Read at once to its end, each new page named before its text (logged as it is heard).
        QStringList names;
        for (std::size_t p = 1; p < c.pages.size(); ++p)
            names << QString("Seite %1").arg(c.pages[p]);
        EXPECT_TRUE(waitFor([&] { return log().mid(7) == names; }, 30000)) << log().join('\n').toStdString();

        // Read as a whole through the block reader, the same.
        clearLog();
        type("0\r");
        EXPECT_TRUE(waitFor([&] { return log() == QStringList{kWhole} + names; }, 30000))
            << log().join('\n').toStdString();
    }
    EXPECT_TRUE(promptSawInputStop);
}

// Each file that cannot be read is named in words; the document read before stays readable.
TEST_F(DocumentWindow, UnreadableFilesAreNamedAndWhatWasReadStays)
{
    const QString good = docs + "/gut.pdf", locked = docs + "/geschuetzt.pdf", cut = docs + "/abgeschnitten.pdf",
                  badPng = docs + "/kaputt.png", tooLong = docs + "/lang.pdf", gone = docs + "/weg.pdf";
    ASSERT_TRUE(docfiles::writePdf(good, {docfiles::textPage(kLetter)}));
    ASSERT_EQ(QProcess::execute("qpdf", {"--encrypt", "geheim", "besitzer", "256", "--", good, locked}), 0);
    ASSERT_TRUE(docfiles::writePdf(cut, {docfiles::imagePage(shortPage(0).image)}));
    ASSERT_TRUE(docfiles::truncate(cut, 0.5));
    ASSERT_TRUE(pagerender::savePng(shortPage(0).image, badPng));
    {
        QFile f(badPng);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = static_cast<char>(~bytes[i]);
        f.seek(0);
        f.write(bytes);
    }
    ASSERT_TRUE(docfiles::writePdf(tooLong, QList<docfiles::PdfPage>(20001, docfiles::textPage({"x"}))));
    ASSERT_TRUE(docfiles::writePdf(gone, {docfiles::textPage({"Gleich weg."})}));
    const QStringList order = {good, locked, cut, badPng, tooLong, gone};
    for (int i = 0; i < order.size(); ++i)
        age(order[i], i);
    start(Engine::Real);

    openNumber("0");
    waitRecognised();
    ASSERT_EQ(window->session().textBuffer(), kLetter);

    const struct {
        const char* number;
        QString message;
        std::function<void()> meanwhile;
    } cases[] = {
        {"1", "Das Dokument ist mit einem Kennwort geschützt und kann nicht gelesen werden.", {}},
        {"2", kUnreadable, {}},
        {"3", kUnreadable, {}},
        {"4", "Das Dokument hat mehr als 20000 Seiten und kann nicht gelesen werden.", {}},
        {"5", "Die Datei wurde nicht gefunden, sie wurde vielleicht gelöscht oder verschoben.",
         [&] { QFile::remove(gone); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        clearLog();
        openNumber(c.number, c.meanwhile);
        ASSERT_FALSE(log().isEmpty());
        EXPECT_EQ(log().last(), c.message);
        EXPECT_EQ(window->session().textBuffer(), kLetter);
        EXPECT_TRUE(window->readingMode());
        EXPECT_FALSE(window->inputStopped());
        type("2\r");
        EXPECT_EQ(log().last(), "Lese Block 2");
    }
}

// Answers that choose no file are answered as in the scanner selection; the text read before
// stays readable.
TEST_F(DocumentWindow, AnswersThatChooseNoFile)
{
    start(Engine::Fake);
    clearLog();
    press(Qt::Key_O);
    EXPECT_EQ(log(), QStringList({kNoFile}));

    for (const char* name : {"a.pdf", "b.png"})
        ASSERT_TRUE(QFile(downloads + "/" + name).open(QIODevice::WriteOnly));
    scanBlocks({u"Erster Block", u"Zweiter Block"});
    const struct {
        QString answer;
        bool accept;
        QStringList heard;
    } cases[] = {
        {"", false, {kRepeat}},
        {"eins", true, {"Die Eingabe ist keine Zahl, Sie haben eins eingegeben. Abbruch!", kRepeat}},
        {" 1", true, {"Die Eingabe ist keine Zahl, Sie haben  1 eingegeben. Abbruch!", kRepeat}},
        {"2", true, {"Die eingegebene Zahl ist zu groß, Sie haben 2 eingegeben. Abbruch!", kRepeat}},
        {"99999999999", true, {"Die eingegebene Zahl ist zu groß, Sie haben 99999999999 eingegeben. Abbruch!", kRepeat}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        clearLog();
        openNumber(c.answer, {}, c.accept);
        ASSERT_GE(log().size(), 4);
        EXPECT_EQ(log().mid(4), c.heard);
        EXPECT_TRUE(window->readingMode());
        EXPECT_EQ(window->session().textBuffer().size(), 2);
    }
    EXPECT_TRUE(promptSawInputStop);
}

// A document whose pages hold no text (a blank scan, a photo of a wall) says so instead of
// announcing a reading that stays silent.
TEST_F(DocumentWindow, ADocumentWithoutTextSaysSo)
{
    QImage blank(2480, 3508, QImage::Format_Grayscale8);
    blank.fill(255);
    QImage wall(1600, 1200, QImage::Format_RGB32);
    wall.fill(QColor(180, 170, 150));
    const QString pdf = docs + "/leer.pdf", photo = downloads + "/wand.jpg";
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::imagePage(blank), docfiles::imagePage(blank)}));
    ASSERT_TRUE(wall.save(photo, "JPG", 90));
    age(pdf, 0);
    age(photo, 1);
    start(Engine::Real);
    const struct {
        const char* number;
        QString pagesSentence;
    } cases[] = {{"0", "Das Dokument hat 2 Seiten."}, {"1", "Das Dokument hat eine Seite."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        clearLog();
        openNumber(c.number);
        ASSERT_TRUE(waitFor([&] { return window->readingMode(); }, 60000)) << log().join('\n').toStdString();
        ASSERT_GE(log().size(), 2);
        EXPECT_EQ(log().mid(log().size() - 2),
                  QStringList({c.pagesSentence, "Im Dokument wurde kein Text gefunden."}));
        EXPECT_TRUE(window->session().textBuffer().isEmpty());
        EXPECT_FALSE(window->inputStopped());
    }
}

// A scanned letter whose PDF carries its footer as real text is read whole: the recognised
// body and the footer, not the footer alone.
TEST_F(DocumentWindow, AScanWithOneLineOfRealTextIsReadWhole)
{
    const pagerender::Page body = shortPage(2);
    const QString footer = "Eingescannt durch Poststelle 4711";
    const QString pdf = docs + "/brief-scan.pdf";
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::imagePageWithFooter(body.image, footer)}));
    start(Engine::Real);
    openNumber("0");
    ASSERT_TRUE(waitFor([&] { return window->readingMode(); }, 60000)) << log().join('\n').toStdString();
    const QString heard = window->session().textBuffer().join(' ').simplified();
    EXPECT_TRUE(heard.contains(footer)) << heard.toStdString();
    EXPECT_LE(pagerender::charErrorRate(body.text(), QString(heard).remove(footer).trimmed()), 0.02)
        << heard.toStdString();
}

// Only the twenty newest files are read out; when there are more, the user is told so.
TEST_F(DocumentWindow, MoreThanTwentyFilesAreSaidToExist)
{
    const QString more = "Es gibt weitere Dateien; die 20 neuesten wurden genannt.";
    start(Engine::Fake);
    for (int i = 0; i < 20; ++i) {
        const QString path = QString("%1/datei%2.pdf").arg(i % 2 ? docs : downloads).arg(i, 2, 10, QChar('0'));
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        age(path, i);
    }
    for (const bool twentyOne : {false, true}) {
        SCOPED_TRACE(twentyOne ? "21 files" : "20 files");
        if (twentyOne) {
            ASSERT_TRUE(QFile(docs + "/alt.pdf").open(QIODevice::WriteOnly));
            age(docs + "/alt.pdf", 60);
        }
        clearLog();
        openNumber("", {}, false);
        const QStringList heard = log();
        ASSERT_EQ(heard.size(), twentyOne ? 24 : 23) << heard.join('\n').toStdString();
        EXPECT_EQ(heard.at(20), "Datei Nummer 19, datei19.pdf, vom 14. März 2025");
        EXPECT_EQ(heard.mid(21), twentyOne ? QStringList({more, kAsk, kRepeat}) : QStringList({kAsk, kRepeat}));
    }
}

// The file named on the command line is opened and read after the welcome.
TEST_F(DocumentWindow, TheFileOnTheCommandLineIsReadAfterTheWelcome)
{
    const QString pdf = testenv::makeDir("anhang") + "/anhang.pdf";
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::textPage({"Der Anhang aus der E-Mail."})}));
    window = std::make_unique<TMainFM>(makeProgram(Engine::Real));
    window->OpenOnStartup(pdf);
    QSignalSpy started(window.get(), &TMainFM::startupFinished);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(started.wait(60000));
    ASSERT_TRUE(waitFor([&] { return window->readingMode(); }, 60000)) << log().join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return !window->session().recognising(); }, 60000));
    EXPECT_EQ(log(), QStringList({kWelcome1, kWelcome2, "Das Dokument hat eine Seite."}));
    EXPECT_EQ(window->session().textBuffer(), QStringList({"Der Anhang aus der E-Mail."}));
    EXPECT_FALSE(window->inputStopped());
}

// A document worker that crashes while parsing (here a stand-in for the worker that dies on a
// marked file, as a parser would on a hostile one) ends only itself: the program says so,
// goes on and reads the next document.
TEST_F(DocumentWindow, AParserCrashEndsTheWorkerNotTheProgram)
{
    const QString bomb = downloads + "/anhang.pdf", good = docs + "/brief.pdf";
    ASSERT_TRUE(docfiles::writePdf(bomb, {docfiles::textPage({"Harmlos"})}));
    {
        QFile f(bomb);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("% PARSER-CRASH\n");
    }
    ASSERT_TRUE(docfiles::writePdf(good, {docfiles::textPage(kLetter)}));
    age(bomb, 0);
    age(good, 1);

    const QString program = makeProgram(Engine::Real);
    const QString worker = QFileInfo(program).absolutePath() + "/bin/nsocr-worker";
    ASSERT_TRUE(QFile::remove(worker));
    {
        QFile script(worker);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "case \" $* \" in *\" --document \"*)\n"
                     "  if tail -c 64 <&4 | grep -q PARSER-CRASH; then kill -SEGV $$; fi;;\n"
                     "esac\n"
                     "exec " PAGEVOX_ENGINE_DIR "/nsocr-worker \"$@\"\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    window = std::make_unique<TMainFM>(program);
    QSignalSpy started(window.get(), &TMainFM::startupFinished);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(started.wait(60000));

    clearLog();
    openNumber("0");
    ASSERT_FALSE(log().isEmpty());
    EXPECT_EQ(log().last(), kUnreadable);
    EXPECT_FALSE(window->inputStopped());
    clearLog();
    openNumber("1");
    waitRecognised();
    EXPECT_EQ(window->session().textBuffer(), kLetter);
    EXPECT_EQ(log().last(), "Das Dokument hat eine Seite.");
}

// A page that cannot be read is named; every other page of the document is read.
TEST_F(DocumentWindow, AnUnreadablePageIsNamedAndTheOthersAreRead)
{
    const QString pdf = docs + "/drei.pdf";
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::textPage({"Erste Seite."}), docfiles::textPage({"Zweite Seite."}),
                                         docfiles::textPage({"Dritte Seite."})}));
    testenv::ScopedEnv bad("NSOCR_TEST_END_ON_PAGE", "1");  // the worker ends when asked for page 2
    start(Engine::Real);
    openNumber("0");
    waitRecognised();
    EXPECT_TRUE(log().contains("Seite 2 konnte nicht gelesen werden.")) << log().join('\n').toStdString();
    EXPECT_FALSE(log().contains("Seite 1 konnte nicht gelesen werden."));
    EXPECT_EQ(window->session().textBuffer(), QStringList({"Erste Seite.", "Dritte Seite."}));
    EXPECT_EQ(distinct(window->session().textBufferPages()), std::vector<int>({1, 3}));
}

// An open that takes longer than a second says so while it goes on, then the document is read.
TEST_F(DocumentWindow, ASlowOpenIsAnnouncedWhileItGoesOn)
{
    const QString slow = docs + "/langsam.pdf";
    ASSERT_TRUE(docfiles::writePdf(slow, {docfiles::textPage(kLetter)}));
    {
        QFile f(slow);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("% SLOW-OPEN\n");
    }
    const QString program = makeProgram(Engine::Real);
    const QString worker = QFileInfo(program).absolutePath() + "/bin/nsocr-worker";
    ASSERT_TRUE(QFile::remove(worker));
    {
        QFile script(worker);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "case \" $* \" in *\" --document \"*)\n"
                     "  if tail -c 64 <&4 | grep -q SLOW-OPEN; then sleep 3; fi;;\n"
                     "esac\n"
                     "exec " PAGEVOX_ENGINE_DIR "/nsocr-worker \"$@\"\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    window = std::make_unique<TMainFM>(program);
    QSignalSpy started(window.get(), &TMainFM::startupFinished);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(started.wait(60000));

    clearLog();
    openNumber("0");
    waitRecognised();
    const QStringList said = log();
    const auto opening = said.indexOf("Das Dokument wird geöffnet.");
    ASSERT_GE(opening, 0) << said.join('\n').toStdString();
    EXPECT_GT(said.indexOf("Das Dokument hat eine Seite."), opening);
    EXPECT_EQ(window->session().textBuffer(), kLetter);
}

// A scanned document is read while it is recognised: Ctrl+I tells how many pages are left, a
// page not recognised yet is waited for and then read, its name first; a new document opened
// meanwhile ends the old one's recognition and is read.
TEST_F(DocumentWindow, AScannedDocumentIsReadWhileItIsRecognised)
{
    const QString scan = docs + "/akte.pdf", letter = docs + "/brief.pdf";
    ASSERT_TRUE(writeScan(scan, 8));
    ASSERT_TRUE(docfiles::writePdf(letter, {docfiles::textPage(kLetter)}));
    age(scan, 0);
    age(letter, 1);
    testenv::ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    testenv::ScopedEnv slow("NSOCR_TEST_PAGE_DELAY_MS", "4000");  // recognition outlasts the steps below
    start(Engine::Real);

    openNumber("0");
    ASSERT_TRUE(waitFor([&] { return !window->inputStopped(); }, 60000));
    ASSERT_TRUE(window->session().recognising()) << log().join(QChar(10)).toStdString();
    press(Qt::Key_I);
    const QString left = log().last();
    EXPECT_TRUE(left.contains(QRegularExpression("Noch (1 Seite wird|[2-8] Seiten werden) erkannt\\.$"))) << left.toStdString();
    press(Qt::Key_E);  // saved once every page is there
    EXPECT_TRUE(log().last().startsWith("Das Dokument wird noch erkannt.")) << log().last().toStdString();
    answerPrompt("7");
    press(Qt::Key_G);
    EXPECT_TRUE(log().contains("Seite 7 wird noch erkannt.")) << log().join('\n').toStdString();
    const QElapsedTimer asked = [] { QElapsedTimer t; t.start(); return t; }();
    ASSERT_TRUE(waitFor([&] { return log().last() == "Seite 7"; }, 60000)) << log().join('\n').toStdString();
    std::printf("Ctrl+G 7 to its name heard: %lld ms\n", static_cast<long long>(asked.elapsed()));
    EXPECT_EQ(window->session().reader().page(), 7);
    EXPECT_TRUE(window->readingMode());
    const QStringList& blocks = window->session().textBuffer();
    EXPECT_TRUE(std::find(window->session().textBufferPages().begin(), window->session().textBufferPages().end(), 7) !=
                window->session().textBufferPages().end());

    // Another document: the scan's recognition ends, the letter is read.
    openNumber("1");
    waitRecognised();
    EXPECT_EQ(window->session().textBuffer(), kLetter) << blocks.join('\n').toStdString();
    EXPECT_EQ(log().last(), "Das Dokument hat eine Seite.");
}

// While a scanned document is recognised and read, a Ctrl+N without a scanner and a Ctrl+O of a
// file that cannot be read fail in words and leave it alone: its recognition goes on to the last
// page, and what was there stays readable.
TEST_F(DocumentWindow, AFailedScanOrOpenLeavesTheDocumentBeingRecognised)
{
    const QString scan = docs + "/akte.pdf", broken = docs + "/kaputt.pdf";
    ASSERT_TRUE(writeScan(scan, 6));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\nDas ist kein Dokument.\n");
    }
    age(broken, 0);
    age(scan, 1);
    testenv::ScopedEnv slow("NSOCR_TEST_PAGE_DELAY_MS", "3000");  // recognition outlasts the steps below
    start(Engine::Real);
    openNumber("1");
    ASSERT_TRUE(waitFor([&] { return !window->inputStopped(); }, 60000));
    ASSERT_TRUE(window->session().recognising()) << log().join('\n').toStdString();

    press(Qt::Key_N);
    EXPECT_EQ(log().last(), "Es wurde kein Scanner ausgewählt, drücken Sie STRG + A um einen Scanner auszuwählen.");
    EXPECT_TRUE(window->session().recognising()) << "Ctrl+N without a scanner ended the recognition";

    openNumber("0");
    EXPECT_EQ(log().last(), kUnreadable);
    EXPECT_TRUE(window->session().recognising()) << "a file that could not be opened ended the recognition";

    waitRecognised();
    EXPECT_EQ(distinct(window->session().textBufferPages()), std::vector<int>({1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(window->readingMode());
    EXPECT_FALSE(log().contains("Es wurde noch kein Text gelesen."));
}
