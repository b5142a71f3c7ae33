// Reading a long document through the real window: going to a page, to the next page and
// paragraph, hearing where one is, the ends of the text, page names logged as they are heard,
// reading on after a restart (or a kill) where reading stopped in the whole last text, reading
// a scan whole while its first pages are still recognised, and running heads passed over.
#include "app_fixture.h"

#include "ReadingView.h"
#include "document_files.h"
#include "page_renderer.h"
#include "single_instance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QInputDialog>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <optional>

namespace {

constexpr int kPages = 40;
constexpr int kWait = 60000;  // generous: a loaded machine parses and speaks slowly

QStringList pageParagraphs(int page)
{
    return {QString("Dies ist der erste Absatz auf Seite %1. Er hat zwei Sätze, damit er eine Weile dauert.").arg(page),
            QString("Der zweite Absatz der Seite %1 folgt hier. Auch er ist nicht ganz kurz.").arg(page),
            page == 27 ? QString("Nur hier steht das Wort Straßenbahn.")
                       : QString("Der dritte Absatz beendet die Seite %1.").arg(page)};
}

class ReadingWindow : public AppTest {
protected:
    void SetUp() override
    {
        QDir(qEnvironmentVariable("XDG_STATE_HOME")).removeRecursively();  // no position kept from before
        docs = testenv::makeDir("Documents");
        testenv::makeDir("Downloads");
        QList<docfiles::PdfPage> pages;
        for (int p = 1; p <= kPages; ++p)
            pages.append(docfiles::textPage(pageParagraphs(p)));
        ASSERT_TRUE(docfiles::writePdf(docs + "/bericht.pdf", pages));
    }

    void openReport()
    {
        answerPrompt("0");
        press(Qt::Key_O);
        ASSERT_TRUE(waitFor([this] { return window->session().textBuffer().size() == 3 * kPages && !window->inputStopped(); }, kWait))
            << log().join('\n').toStdString();
    }

    // The last line logged once it is `line`.
    bool logEndsWith(const QString& line)
    {
        return waitFor([&] { return !log().isEmpty() && log().last() == line; }, kWait);
    }

    QString docs;
};

}  // namespace

TEST_F(ReadingWindow, PagesParagraphsWhereAmIAndTheEnds)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Real);
    openReport();

    // The whole text: page names are logged as they are heard, not when queued.
    clearLog();
    type("0\r");
    EXPECT_EQ(log(), QStringList{"Lese den gesamten Text."});

    clearLog();
    answerPrompt("12");
    press(Qt::Key_G);
    ASSERT_TRUE(logEndsWith("Seite 12")) << log().join('\n').toStdString();
    EXPECT_EQ(log().first(), "Bitte geben Sie die Seitennummer ein und drücken Sie Eingabe.");
    press(Qt::Key_I);
    EXPECT_TRUE(logEndsWith("Seite 12 von 40, Absatz 1 von 3.")) << log().join('\n').toStdString();

    // Where am I answers under the input stop too: here while Ctrl+O reads its file list out.
    bool answered = false;
    when([this] { return window->inputStopped(); }, [&] {
        press(Qt::Key_I);
        answered = log().last() == "Seite 12 von 40, Absatz 1 von 3.";
    });
    answerPrompt("", false);
    press(Qt::Key_O);
    EXPECT_TRUE(answered) << log().join('\n').toStdString();

    press(Qt::Key_PageDown);
    ASSERT_TRUE(logEndsWith("Seite 13")) << log().join('\n').toStdString();
    press(Qt::Key_I);
    EXPECT_TRUE(logEndsWith("Seite 13 von 40, Absatz 1 von 3."));

    press(Qt::Key_Down);
    press(Qt::Key_I);
    EXPECT_TRUE(logEndsWith("Seite 13 von 40, Absatz 2 von 3."));

    // Answers that are no page number are refused as in the scanner selection.
    answerPrompt("41");
    press(Qt::Key_G);
    EXPECT_TRUE(logEndsWith("Die eingegebene Zahl ist zu groß, Sie haben 41 eingegeben. Abbruch!"));

    answerPrompt("40");
    press(Qt::Key_G);
    ASSERT_TRUE(logEndsWith("Seite 40"));
    press(Qt::Key_PageDown);
    EXPECT_TRUE(logEndsWith("Ende des Textes."));
    press(Qt::Key_I);
    EXPECT_TRUE(logEndsWith("Seite 40 von 40, Absatz 1 von 3."));

    answerPrompt("1");
    press(Qt::Key_G);
    ASSERT_TRUE(logEndsWith("Seite 1"));
    press(Qt::Key_PageUp);
    EXPECT_TRUE(logEndsWith("Anfang des Textes."));

    // Finding: the sentence of the match is read, its page named first; case and ß/ss alike.
    clearLog();
    answerPrompt("STRASSENBAHN");
    press(Qt::Key_F);
    ASSERT_TRUE(logEndsWith("Seite 27")) << log().join('\n').toStdString();
    EXPECT_EQ(log().first(), "Bitte geben Sie den Suchbegriff ein und drücken Sie Eingabe.");
    press(Qt::Key_I);
    EXPECT_TRUE(logEndsWith("Seite 27 von 40, Absatz 3 von 3."));
    press(Qt::Key_F3, Qt::NoModifier);  // the only match: found again from the text's start
    EXPECT_TRUE(logEndsWith("Suche am Anfang fortgesetzt."));
    answerPrompt("Schneeflocke");
    press(Qt::Key_F);
    EXPECT_TRUE(logEndsWith("Der Begriff wurde nicht gefunden."));
}

TEST_F(ReadingWindow, ReadingGoesOnAfterARestartWhereItStopped)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Real);
    press(Qt::Key_L);
    EXPECT_TRUE(logEndsWith("Es wurde noch kein Text gelesen."));
    openReport();
    answerPrompt("27");
    press(Qt::Key_G);
    ASSERT_TRUE(logEndsWith("Seite 27"));
    press(Qt::Key_Down);
    press(Qt::Key_I);
    ASSERT_TRUE(logEndsWith("Seite 27 von 40, Absatz 2 von 3."));
    press(Qt::Key_S);
    destroyWindow();

    // After a restart: Ctrl+L reads the last text on where it stopped.
    start(Engine::Real);
    press(Qt::Key_L);
    ASSERT_TRUE(waitFor([this] { return window->session().textBuffer().size() == 3 * kPages; }, kWait));
    EXPECT_TRUE(window->readingMode());
    press(Qt::Key_I);
    EXPECT_TRUE(logEndsWith("Seite 27 von 40, Absatz 2 von 3."));
    // The view shows the text read on, with the sentence being heard.
    auto* view = window->findChild<ReadingView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shownBlocks(), 3 * kPages);
    EXPECT_TRUE(view->toPlainText().contains("Seite 27\n\n" + pageParagraphs(27).join("\n\n"))) << view->toPlainText().left(200).toStdString();
    const auto highlighted = [view] {
        const QList<QTextEdit::ExtraSelection> selections = view->extraSelections();
        return selections.isEmpty() ? QString() : selections.first().cursor.selectedText();
    };
    EXPECT_TRUE(waitFor([&] { return pageParagraphs(27).at(1).contains(highlighted()) && !highlighted().isEmpty(); }, kWait))
        << highlighted().toStdString();
    press(Qt::Key_S);

    // Opening the document read before names the page where reading stopped.
    clearLog();
    openReport();
    const QStringList heard = log();
    const qsizetype pages = heard.indexOf("Das Dokument hat 40 Seiten.");
    ASSERT_GE(pages, 0) << heard.join('\n').toStdString();
    EXPECT_EQ(heard.value(pages + 1), "Zuletzt gelesen: Seite 27.");
    press(Qt::Key_L);
    press(Qt::Key_I);
    EXPECT_TRUE(logEndsWith("Seite 27 von 40, Absatz 2 von 3.")) << log().join(QChar(10)).toStdString();
}

// The reading view highlights the sentence being heard, and follows a skip to the next one.
TEST_F(ReadingWindow, TheViewHighlightsTheSentenceHeard)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Real);
    openReport();
    auto* view = window->findChild<ReadingView*>();
    ASSERT_NE(view, nullptr);
    const auto highlighted = [view] {
        const QList<QTextEdit::ExtraSelection> selections = view->extraSelections();
        return selections.isEmpty() ? QString() : selections.first().cursor.selectedText();
    };
    answerPrompt("12");
    press(Qt::Key_G);
    const QString first = "Dies ist der erste Absatz auf Seite 12.";
    ASSERT_TRUE(waitFor([&] { return highlighted() == first; }, kWait)) << highlighted().toStdString();
    EXPECT_EQ(view->textCursor().position(), view->rangeCursor(33, 0, 1).selectionStart())
        << "the accessible caret stands at the sentence's start";
    press(Qt::Key_W);
    const QString second = "Er hat zwei Sätze, damit er eine Weile dauert.";
    EXPECT_TRUE(waitFor([&] { return highlighted() == second; }, kWait)) << highlighted().toStdString();
}

// A report with a running head at the top of every page and its page number at the foot: the
// block list leaves them out, the view keeps them, and reading across a page boundary says
// "Seite 3" but neither the head nor the number.
TEST_F(ReadingWindow, RunningHeadsAndPageNumbersAreNotSpoken)
{
    constexpr int kReportPages = 3;
    const auto paragraph = [](int page, int n) {
        return n == 1 ? QString("Der Bericht erzählt auf Seite %1 vom Jahr.").arg(page)
                      : QString("Der zweite Absatz der Seite %1 ist kurz.").arg(page);
    };
    QFile::remove(docs + "/bericht.pdf");
    QList<docfiles::PdfPage> pages;
    for (int p = 1; p <= kReportPages; ++p)
        pages.append(docfiles::textPageWithHeads({paragraph(p, 1), paragraph(p, 2)}, "Jahresbericht 2026",
                                                 QString("Seite %1 von %2").arg(p).arg(kReportPages)));
    ASSERT_TRUE(docfiles::writePdf(docs + "/jahresbericht.pdf", pages));

    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Real);
    answerPrompt("0");
    press(Qt::Key_O);
    ASSERT_TRUE(waitFor([this] { return !window->session().textBuffer().isEmpty() && !window->session().recognising(); }, kWait))
        << log().join('\n').toStdString();
    EXPECT_EQ(window->session().textBuffer().size(), 2 * kReportPages) << window->session().textBuffer().join('\n').toStdString();
    auto* view = window->findChild<ReadingView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->toPlainText().contains("Jahresbericht 2026"));
    EXPECT_TRUE(view->toPlainText().contains("Seite 2 von 3"));

    // Every sentence the voice reaches, as the view highlights it.
    const auto highlighted = [view] {
        const QList<QTextEdit::ExtraSelection> selections = view->extraSelections();
        return selections.isEmpty() ? QString() : selections.first().cursor.selectedText();
    };
    QStringList heard;
    QObject::connect(window->voice(), &TSpVoice::Sentence, window.get(), [&] {
        if (heard.isEmpty() || heard.last() != highlighted())
            heard.append(highlighted());
    });

    // The block list's third block is the first paragraph of page 2.
    type("3\r");
    ASSERT_TRUE(waitFor([&] { return highlighted() == paragraph(2, 1); }, kWait)) << highlighted().toStdString();
    press(Qt::Key_S);

    heard.clear();
    clearLog();
    answerPrompt("2");
    press(Qt::Key_G);
    ASSERT_TRUE(waitFor([&] { return highlighted() == paragraph(3, 2); }, kWait)) << heard.join('\n').toStdString();
    waitSpeechDone();
    EXPECT_EQ(heard, QStringList({paragraph(2, 1), paragraph(2, 2), paragraph(3, 1), paragraph(3, 2)}));
    EXPECT_TRUE(log().contains("Seite 3")) << log().join('\n').toStdString();
}

// Ctrl+Z spells the word being heard, and pressed again at once, with the spelling alphabet;
// reading stops at its sentence and Ctrl+L reads on from it.
TEST_F(ReadingWindow, SpellingTheWordBeingHeard)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Real);
    press(Qt::Key_Z);
    EXPECT_TRUE(logEndsWith("Es wurde noch kein Text gelesen."));
    openReport();
    answerPrompt("Straßenbahn");
    press(Qt::Key_F);
    const QString sentence = "Nur hier steht das Wort Straßenbahn.";
    // The last word of the sentence is being heard: the voice has reported it.
    ASSERT_TRUE(waitFor([this] { return window->session().reader().currentWord() == "Straßenbahn"; }, kWait))
        << log().join('\n').toStdString();
    press(Qt::Key_Z);
    EXPECT_EQ(log().last(), "groß s, t, r, a, ß, e, n, b, a, h, n");
    press(Qt::Key_Z);
    EXPECT_EQ(log().last(), "groß Samuel, Theodor, Richard, Anton, Eszett, Emil, Nordpol, Berta, Anton, Heinrich, Nordpol");
    press(Qt::Key_I);
    EXPECT_TRUE(logEndsWith("Seite 27 von 40, Absatz 3 von 3."));

    auto* view = window->findChild<ReadingView*>();
    ASSERT_NE(view, nullptr);
    const auto highlighted = [view] {
        const QList<QTextEdit::ExtraSelection> selections = view->extraSelections();
        return selections.isEmpty() ? QString() : selections.first().cursor.selectedText();
    };
    view->setExtraSelections({});
    press(Qt::Key_L);
    EXPECT_TRUE(waitFor([&] { return highlighted() == sentence; }, kWait)) << highlighted().toStdString();

    // No word of the next paragraph heard yet: its first word.
    press(Qt::Key_Down);
    press(Qt::Key_Z);
    EXPECT_EQ(log().last(), "groß d, i, e, s");
}

namespace {

QString stateFolder() { return qEnvironmentVariable("XDG_STATE_HOME") + "/pagevox"; }

// The position kept on disk for the document, as a program killed now would leave it.
std::optional<StoredPosition> positionOnDisk(const QString& id)
{
    QFile file(stateFolder() + "/positions.json");
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).object().value("documents").toArray()) {
        const QJsonObject e = entry.toObject();
        if (e.value("id").toString() == id)
            return StoredPosition{id, {e.value("block").toInt(), e.value("sentence").toInt()}, e.value("page").toInt(),
                                  e.value("paragraph").toInt(-1)};
    }
    return std::nullopt;
}

// The number of blocks of the last text kept on disk.
qsizetype lastTextBlocksOnDisk()
{
    QFile file(stateFolder() + "/last-text.json");
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QJsonDocument::fromJson(file.readAll()).object().value("blocks").toArray().size();
}

// A page of a scanned file: a short paragraph, two on even pages, and a chapter heading above
// it on pages 1 and 3.
docfiles::PdfPage scannedChapterPage(int page)
{
    QStringList paragraphs{QString("Auf Seite %1 steht dieser Absatz. Er ist kurz.").arg(page)};
    QVector<int> headings{0};
    if (page % 2 == 0) {
        paragraphs << QString("Der zweite Absatz der Seite %1 folgt.").arg(page);
        headings << 0;
    }
    if (page == 1 || page == 3) {
        paragraphs.prepend(page == 1 ? "Erstes Kapitel" : "Zweites Kapitel");
        headings.prepend(1);
    }
    return docfiles::imagePage(docfiles::scannedPage(docfiles::textPageWithHeadings(paragraphs, headings)));
}

QList<docfiles::PdfPage> scannedChapters(int pages)
{
    QList<docfiles::PdfPage> list;
    for (int p = 1; p <= pages; ++p)
        list << scannedChapterPage(p);
    return list;
}

}  // namespace

// Killing the program loses at most the last second of reading: the real program, reading
// the report given on its command line, is killed (SIGKILL) while it reads; each write is a
// complete file renamed into place, so what it left is the last position written, and a new
// start reads on from there in the whole report.
TEST_F(ReadingWindow, KillingTheProgramLosesAtMostTheLastSecond)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    const QString id = Document::FileId(docs + "/bericht.pdf");
    QFile::remove(SingleInstance::SocketPath());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(PAGEVOX_PROGRAM, {docs + "/bericht.pdf"});
    ASSERT_TRUE(program.waitForStarted(10000));

    // Killed once the position on disk has moved on twice while it reads.
    std::vector<StoredPosition> written;
    QElapsedTimer clock;
    clock.start();
    while (written.size() < 3 && program.state() == QProcess::Running && clock.elapsed() < kWait) {
        QTest::qWait(10);
        const std::optional<StoredPosition> disk = positionOnDisk(id);
        if (disk && (written.empty() || !(disk->position == written.back().position)))
            written.push_back(*disk);
    }
    program.kill();
    ASSERT_TRUE(program.waitForFinished(10000));
    QFile::remove(SingleInstance::SocketPath());
    ASSERT_EQ(written.size(), 3u) << "the program did not read the report";
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);

    const std::optional<StoredPosition> left = positionOnDisk(id);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->position, written.back().position);
    EXPECT_NE(left->position, (ReadingPosition{0, 0}));

    start(Engine::Real);
    press(Qt::Key_L);
    ASSERT_TRUE(waitFor([this] { return window->session().textBuffer().size() == 3 * kPages; }, kWait))
        << window->session().textBuffer().size() << " blocks";
    EXPECT_EQ(window->session().document().id(), id);
    EXPECT_EQ(window->session().reader().position(), left->position);
}

// A long scan read for a few seconds and stopped while its later pages are still recognised:
// after recognition ends, Ctrl+Q and a new start, Ctrl+L gives the whole scan, its headings
// included, not the pages that had arrived by the last sentence heard.
TEST_F(ReadingWindow, ALongScanStoppedEarlyIsKeptWholeForAfterARestart)
{
    constexpr int kScanPages = 4;
    QFile::remove(docs + "/bericht.pdf");
    ASSERT_TRUE(docfiles::writePdf(docs + "/akte.pdf", scannedChapters(kScanPages)));
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    ScopedEnv slow("NSOCR_TEST_PAGE_DELAY_MS", "4000");  // recognition outlasts the listening
    start(Engine::Real);
    answerPrompt("0");
    press(Qt::Key_O);
    ASSERT_TRUE(waitFor([this] { return !(window->session().reader().position() == ReadingPosition{}); }, kWait))
        << log().join('\n').toStdString();
    press(Qt::Key_S);
    ASSERT_TRUE(window->session().recognising());
    ASSERT_TRUE(waitFor([this] { return !window->session().recognising(); }, kWait));
    const QStringList texts = window->session().document().texts();
    const QVector<int> textPages = window->session().document().pages();
    const QVector<int> headings = window->session().document().headings();
    ASSERT_EQ(textPages.last(), kScanPages);
    EXPECT_EQ(std::count(headings.begin(), headings.end(), 1), 2) << texts.join('\n').toStdString();
    // Kept as the pages arrived, not only at the end: a program killed now would leave it.
    EXPECT_TRUE(waitFor([&] { return lastTextBlocksOnDisk() == texts.size(); }, 3000)) << lastTextBlocksOnDisk();
    press(Qt::Key_Q);
    destroyWindow();

    start(Engine::Real);
    press(Qt::Key_L);
    ASSERT_TRUE(waitFor([this] { return window->readingMode(); }, kWait));
    EXPECT_EQ(window->session().document().texts(), texts);
    EXPECT_EQ(window->session().document().pages(), textPages);
    EXPECT_EQ(window->session().document().headings(), headings);
    answerPrompt(QString::number(kScanPages));
    press(Qt::Key_G);
    ASSERT_TRUE(logEndsWith(QString("Seite %1").arg(kScanPages))) << log().join('\n').toStdString();
    press(Qt::Key_I);
    EXPECT_TRUE(logEndsWith(QString("Seite %1 von %1, Absatz 1 von 2.").arg(kScanPages))) << log().join('\n').toStdString();
}

// 0 and Enter in a scan read before up to page 3, which is recognised and read first: the
// whole text is read from page 1, which is waited for, and on in order.
TEST_F(ReadingWindow, ZeroReadsFromPageOneWhileEarlierPagesAreStillRecognised)
{
    QFile::remove(docs + "/bericht.pdf");
    ASSERT_TRUE(docfiles::writePdf(docs + "/akte.pdf", scannedChapters(4)));
    QDir().mkpath(stateFolder());
    {
        QFile positions(stateFolder() + "/positions.json");
        ASSERT_TRUE(positions.open(QIODevice::WriteOnly));
        positions.write(QJsonDocument(QJsonObject{{"documents", QJsonArray{QJsonObject{
                                                      {"id", Document::FileId(docs + "/akte.pdf")}, {"block", 3},
                                                      {"sentence", 0}, {"page", 3}, {"paragraph", 0}}}}})
                            .toJson());
    }
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    ScopedEnv slow("NSOCR_TEST_PAGE_DELAY_MS", "4000");
    start(Engine::Real);
    answerPrompt("0");
    press(Qt::Key_O);
    ASSERT_TRUE(waitFor([this] { return !window->inputStopped() && window->readingMode() && window->session().reader().page() == 3; },
                        kWait))
        << log().join('\n').toStdString();
    ASSERT_TRUE(window->session().document().isPending(1));
    type("0\r");
    EXPECT_TRUE(log().contains("Seite 1 wird noch erkannt.")) << log().join('\n').toStdString();
    ASSERT_TRUE(logEndsWith("Seite 1")) << log().join('\n').toStdString();
    std::vector<int> heard;
    QObject::connect(window->voice(), &TSpVoice::Sentence, window.get(), [&] { heard.push_back(window->session().reader().page()); });
    ASSERT_TRUE(waitFor([this] { return window->session().reader().page() == 2; }, kWait)) << log().join('\n').toStdString();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), 1);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
}

// A last text whose sizes no document has (a page count of two billion) is set aside with the
// sentence of damaged positions; Ctrl+L then finds no text instead of failing.
TEST_F(ReadingWindow, ALastTextOfAbsurdSizeIsSetAsideAndSaidSo)
{
    const QByteArray damaged =
        R"({"id": "sha256:00", "pages": 2147483647, "blocks": [{"page": 1, "text": "Ein Satz."}]})";
    QDir().mkpath(stateFolder());
    {
        QFile file(stateFolder() + "/last-text.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    start(Engine::Real);
    ASSERT_TRUE(log().contains("Die gespeicherten Lesepositionen waren beschädigt und wurden beiseitegelegt."))
        << log().join('\n').toStdString();
    press(Qt::Key_L);
    EXPECT_TRUE(logEndsWith("Es wurde noch kein Text gelesen."));
    QFile aside(stateFolder() + "/last-text.json.bak");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
}

// A reading key pressed while the document opens, here Ctrl+G during its page count, is carried
// out once the opening has ended rather than refused in silence.
TEST_F(ReadingWindow, AKeyPressedWhileTheDocumentOpensIsCarriedOutAfterIt)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Real);
    bool pressed = false;
    when([this] { return window->inputStopped() && log().contains("Das Dokument hat 40 Seiten."); }, [&] {
        answerPrompt("12");
        press(Qt::Key_G);
        pressed = true;
    });
    answerPrompt("0");
    press(Qt::Key_O);
    ASSERT_TRUE(pressed) << log().join('\n').toStdString();
    ASSERT_TRUE(logEndsWith("Seite 12")) << log().join('\n').toStdString();
    EXPECT_EQ(log().count("Bitte geben Sie die Seitennummer ein und drücken Sie Eingabe."), 1);
    press(Qt::Key_I);
    EXPECT_TRUE(logEndsWith("Seite 12 von 40, Absatz 1 von 3.")) << log().join('\n').toStdString();
}

// While a scanned document's pages arrive, the view keeps the sentence highlighted and the line
// at its top, and at the end shows every page where it belongs, as a view filled at once would.
TEST_F(ReadingWindow, TheViewKeepsItsPlaceWhilePagesArrive)
{
    QList<docfiles::PdfPage> pages;
    for (int p = 0; p < 8; ++p)
        pages.append(docfiles::imagePage(
            pagerender::renderParagraphs({pagerender::sampleParagraphs().at(p % 5)}).image));
    ASSERT_TRUE(docfiles::writePdf(docs + "/akte.pdf", pages));
    {
        QFile older(docs + "/bericht.pdf");
        ASSERT_TRUE(older.open(QIODevice::ReadWrite));
        ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    }
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    ScopedEnv slow("NSOCR_TEST_PAGE_DELAY_MS", "3000");  // pages arrive over the steps below
    start(Engine::Real);
    answerPrompt("0");
    press(Qt::Key_O);
    auto* view = window->findChild<ReadingView*>();
    ASSERT_NE(view, nullptr);
    const auto highlighted = [view] {
        const QList<QTextEdit::ExtraSelection> selections = view->extraSelections();
        return selections.isEmpty() ? QString() : selections.first().cursor.selectedText();
    };
    // Page 1 is read as soon as it is there; reading stops on its sentence.
    ASSERT_TRUE(waitFor([&] { return !highlighted().isEmpty(); }, kWait)) << log().join('\n').toStdString();
    press(Qt::Key_S);
    const QString sentence = highlighted();
    ASSERT_TRUE(waitFor([&] { return view->verticalScrollBar()->maximum() >= 2; }, kWait));
    view->verticalScrollBar()->setValue(2);
    const QString top = view->cursorForPosition(QPoint(0, 0)).block().text();
    const int shown = view->shownBlocks();
    ASSERT_TRUE(window->session().recognising()) << "every page arrived before the test could watch";
    ASSERT_TRUE(waitFor([&] { return !window->session().recognising(); }, kWait));
    EXPECT_GT(view->shownBlocks(), shown);
    EXPECT_EQ(highlighted(), sentence);
    EXPECT_EQ(view->cursorForPosition(QPoint(0, 0)).block().text(), top);
    EXPECT_EQ(view->verticalScrollBar()->value(), 2);
    ReadingView whole;
    whole.setPages(window->session().document().texts(), window->session().document().pages());
    EXPECT_EQ(view->toPlainText(), whole.toPlainText());
}
