// The DAISY talking book: the helper's --daisy mode checked by a reader of our own
// (daisy_check.py: every link resolved, clips end to end, their sum against the audio's
// length), sentences heard where their clips begin, and the DaisyExporter's folder.
#include "DaisyExporter.h"
#include "daisy_protocol.h"
#include "file_store.h"
#include "helper_run.h"
#include "pulse_server.h"
#include "test_audio.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

const QDateTime kWhen(QDate(2026, 12, 13), QTime(10, 14));

// Three pages: two sentences on the first, two on the second, one on the third.
const QStringList kBlocks = {"Der Brief kam am Montag. Frau Müller las ihn zweimal.",
                             "Auf der zweiten Seite steht die Rechnung über 120 Euro. Sie ist bis Ende des Monats zu zahlen.",
                             "Mit freundlichen Grüßen, Ihre Stadtwerke."};
const QVector<int> kPages = {1, 2, 3};

using exporttest::HelperRun;

const QString kTitle = "Der Brief";

HelperRun renderBook(const std::vector<daisy::Sentence>& sentences, const QString& folder,
                     const QStringList& options = {})
{
    return exporttest::runHelper(QStringList{"--daisy", "--title", kTitle, "--date", "2026-12-13", "--identifier",
                                             "pagevox-test"} +
                                     options + QStringList{folder},
                                 daisy::EncodeSentences(sentences));
}

// daisy_check.py's verdict: "ok", or its faults.
QString check(const QString& folder, const QString& pages, const QString& headings = {})
{
    QProcess checker;
    QStringList arguments{PAGEVOX_DAISY_CHECK, folder, pages};
    if (!headings.isEmpty())
        arguments << headings;
    checker.start("/usr/bin/python3", arguments);
    if (!checker.waitForFinished(60000))
        return "checker did not finish";
    return QString::fromUtf8(checker.readAllStandardOutput() + checker.readAllStandardError()).trimmed();
}

struct Clip {
    QString audio;
    QString text;  // content.html#id
    double begin;
};

// The clips of a SMIL file in order, read with a regular expression of the attributes.
QList<Clip> clips(const QString& smil)
{
    QFile file(smil);
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression pair(R"re(<text src="([^"]+)"[^>]*>\s*<audio src="([^"]+)" clip-begin="npt=([0-9.]+)s")re");
    QList<Clip> list;
    for (auto it = pair.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        list.append({m.captured(2), m.captured(1), m.captured(3).toDouble()});
    }
    return list;
}

// First sample louder than the threshold at or after `from`.
std::size_t onset(const std::vector<std::int16_t>& samples, std::size_t from)
{
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) > 500)
            return i;
    return samples.size();
}

class DaisyBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testenv::installed("mpg123") || !testenv::installed("espeak-ng") ||
            QProcess::execute("/usr/bin/python3", {"-c", "import mutagen"}) != 0)
            GTEST_SKIP() << "mpg123, espeak-ng or python3-mutagen not installed";
    }
};

}  // namespace

// A voice espeak-ng lacks (a stored one removed since) gives the German voice, as for the MP3.
// The ncc opens with the book's title, which leads to the first page, and names the others.
TEST_F(DaisyBook, ThreePagesGiveABookWhoseLinksResolveAndWhoseClipsCoverTheAudio)
{
    const QString folder = testenv::makeDir("daisy-pages");
    const HelperRun run = renderBook(BookSentences(kBlocks, kPages), folder, {"--voice", "xx-nonexistent"});
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.lines.last(), "done");
    EXPECT_EQ(check(folder, "1,2,3", "1:" + kTitle + "|1:Seite 2|1:Seite 3"), "ok");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({"01.mp3", "01.smil", "02.mp3", "02.smil", "03.mp3", "03.smil", "content.html", "ncc.html"}));
}

// A file without printed pages (an e-book cut into sections): its sections are titled as
// sections, and the book lists no printed page numbers.
TEST_F(DaisyBook, AFilesSectionsAreNamedSoAndNoPrintedPagesAreListed)
{
    const QString folder = testenv::makeDir("daisy-sections");
    const HelperRun run = renderBook(BookSentences(kBlocks, kPages), folder, {"--sections"});
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    EXPECT_EQ(check(folder, "", "1:" + kTitle + "|1:Abschnitt 2|1:Abschnitt 3"), "ok");
    QFile content(folder + "/content.html");
    ASSERT_TRUE(content.open(QIODevice::ReadOnly));
    EXPECT_FALSE(content.readAll().contains("page-normal"));
}

// Headings make the sections; a heading two levels below the one before is brought up to
// one below, and the next of its printed level stands beside it; text before the first heading
// gets its page's section (under the book's title, the ncc's first heading), and every page is
// still listed where it begins, within a section too.
TEST_F(DaisyBook, HeadingsMakeTheSectionsAndPagesAreListedWithin)
{
    const QStringList blocks = {"Vorwort des Verlags.", "Einleitung", "Der erste Absatz. Er hat zwei Sätze.",
                                "Ein Teil", "Text auf Seite zwei.", "Noch ein Teil", "Text auf Seite drei."};
    const QVector<int> pages = {1, 1, 1, 1, 2, 3, 3};
    const QVector<int> headings = {0, 1, 0, 3, 0, 3, 0};
    const QString folder = testenv::makeDir("daisy-headings");
    const HelperRun run = renderBook(BookSentences(blocks, pages, headings), folder);
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    EXPECT_EQ(check(folder, "1,2,3", "1:" + kTitle + "|1:Einleitung|2:Ein Teil|2:Noch ein Teil"), "ok");
    QFile content(folder + "/content.html");
    ASSERT_TRUE(content.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(content.readAll());
    EXPECT_TRUE(html.contains(R"(<h1><span id="s2">Einleitung</span></h1>)")) << html.toStdString();
    EXPECT_TRUE(html.contains(R"(<h2><span id="s5">Ein Teil</span></h2>)")) << html.toStdString();
}

// Each sentence is heard where its clip begins: its first sound comes as long after the
// clip's begin as espeak-ng, speaking the sentence alone, puts silence before it (10 ms).
// A clip that ignored the MP3 encoder's and decoder's delay would be 50 ms early.
TEST_F(DaisyBook, EverySentenceIsHeardWhereItsClipBegins)
{
    const QString folder = testenv::makeDir("daisy-timing");
    const std::vector<daisy::Sentence> sentences = BookSentences(kBlocks, kPages);
    ASSERT_EQ(renderBook(sentences, folder).exitCode, 0);
    int checked = 0;
    for (const QString smil : {"01.smil", "02.smil", "03.smil"}) {
        const QList<Clip> list = clips(folder + "/" + smil);
        ASSERT_FALSE(list.isEmpty()) << smil.toStdString();
        const auto audio = testenv::decodeMp3(folder + "/" + list.first().audio);
        ASSERT_TRUE(audio);
        for (const Clip& clip : list.mid(1)) {  // the first clip begins with the file
            const int index = clip.text.section("#s", 1).toInt() - 1;
            ASSERT_GE(index, 0);
            const QString reference = testenv::makeDir("daisy-reference") + QString("/%1.wav").arg(index);
            ASSERT_EQ(QProcess::execute("espeak-ng", {"-v", "de", "-w", reference,
                                                      QString::fromStdString(sentences[std::size_t(index)].text)}),
                      0);
            const auto alone = testenv::readWav(reference);
            ASSERT_TRUE(alone);
            const double lead = double(onset(alone->samples, 0)) / alone->rate;
            const auto begin = std::size_t(clip.begin * audio->rate);
            // The pause before the sentence is silent: the search starts 100 ms early.
            const std::size_t heard = onset(audio->samples, begin - std::size_t(0.1 * audio->rate));
            EXPECT_NEAR(double(heard) / audio->rate - clip.begin, lead, 0.010) << clip.text.toStdString();
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2);  // the second sentences of pages 1 and 2
}

TEST(DaisyProtocol, SentencesSurviveTheTripAndMalformedInputIsRefused)
{
    const auto sentence = [](const char* text, int page, int block, int heading,
                             std::vector<std::string> cells = {}, bool header = false) {
        return daisy::Sentence{text, page, block, heading, std::move(cells), header};
    };
    // A table's rows carry their cells, a cell with a space and an empty one too.
    const std::vector<daisy::Sentence> sentences = {
        sentence("Erster Satz.", 1, 0, 0), sentence("Kapitel\n2", 3, 1, 2), sentence("", 3, 2, 0),
        sentence("Zeile 1: Art, Betrag.", 3, 3, 0, {"Art", "Betrag"}, true),
        sentence("Zeile 2: Art: Miete.", 3, 3, 0, {"Miete", ""}, false)};
    std::vector<daisy::Sentence> decoded;
    ASSERT_TRUE(daisy::DecodeSentences(daisy::EncodeSentences(sentences), decoded));
    ASSERT_EQ(decoded.size(), sentences.size());
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        EXPECT_EQ(decoded[i].text, sentences[i].text);
        EXPECT_EQ(decoded[i].page, sentences[i].page);
        EXPECT_EQ(decoded[i].block, sentences[i].block);
        EXPECT_EQ(decoded[i].heading, sentences[i].heading);
        EXPECT_EQ(decoded[i].cells, sentences[i].cells);
        EXPECT_EQ(decoded[i].headerRow, sentences[i].headerRow);
    }
    for (const char* bad : {"X 0 1 0 1\na", "S 0 1 0 5\nkurz", "S 0 1 0 1\naC 2 1\nb", "S 0 1 0 1\naC 0 5\nb", "S 0 0 0 1\na", "S 0 1 4 1\na", "S 0 1 0\na",
                            "S -1 1 0 1\na", "S 0 1 0 1a\nb"})
        EXPECT_FALSE(daisy::DecodeSentences(bad, decoded)) << bad;
}

TEST(DaisySentences, BlocksAreSplitAsTheReaderSplitsThemAndKeepTheirPageAndParagraph)
{
    const auto sentences = BookSentences({"Herr Dr. Weber kam am Montag.\r\nEr blieb.", "   ", "Ende"}, {4, 5, 6});
    ASSERT_EQ(sentences.size(), 3u);
    EXPECT_EQ(sentences[0].text, "Herr Dr. Weber kam am Montag.");
    EXPECT_EQ(sentences[1].text, "Er blieb.");
    EXPECT_EQ(sentences[2].text, "Ende");
    EXPECT_EQ(sentences[1].page, 4);
    EXPECT_EQ(sentences[1].block, 0);
    EXPECT_EQ(sentences[2].block, 2);
    EXPECT_EQ(sentences[2].page, 6);
}

// The exporter's folder: complete under the export's name, a second one numbered, and an
// abort leaves nothing behind, hidden folders included.
TEST_F(DaisyBook, TheExporterNamesTheFolderOnlyWhenCompleteAndAnAbortLeavesNothing)
{
    const QString folder = testenv::makeDir("daisy-exporter") + "/Dokumente/Pagevox";
    ExportRequest request;
    request.blocks = kBlocks;
    request.pages = kPages;
    request.folder = folder;
    request.helperProgram = PAGEVOX_EXPORT_HELPER;
    request.when = kWhen;
    const QString base = "2026-12-13 10-14 Der Brief kam am Montag";

    DaisyExporter exporter;
    QStringList events;
    QObject::connect(&exporter, &DaisyExporter::saved, [&](const QString& n) { events << "saved " + n; });
    QObject::connect(&exporter, &DaisyExporter::failed, [&](const QString& why) { events << "failed " + why; });
    for (int n = 1; n <= 2; ++n) {
        exporter.start(request);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !exporter.running(); }, 120000));
    }
    EXPECT_EQ(events, QStringList({"saved " + base, "saved " + base + " (2)"}));
    const auto all = QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot;
    EXPECT_EQ(QDir(folder).entryList(all, QDir::Name), QStringList({base, base + " (2)"}));
    EXPECT_EQ(check(folder + "/" + base, "1,2,3"), "ok");
    QFile ncc(folder + "/" + base + "/ncc.html");
    ASSERT_TRUE(ncc.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ncc.readAll().contains(R"(<meta name="dc:title" content="Der Brief kam am Montag" />)"))
        << "the title is the first words";
    EXPECT_EQ(exporter.percent(), 100);

    const QString other = testenv::makeDir("daisy-abort");
    request.folder = other;
    request.blocks = QStringList(40, kBlocks.join(' '));  // long enough to be caught under way
    request.pages = QVector<int>(40, 1);
    exporter.start(request);
    ASSERT_TRUE(exporter.running());
    QTest::qWait(200);
    exporter.abort();
    EXPECT_FALSE(exporter.running());
    EXPECT_TRUE(QDir(other).entryList(all).isEmpty()) << QDir(other).entryList(all).join(' ').toStdString();
    EXPECT_EQ(events.size(), 2) << "no signal after an abort";
}

namespace {

// A short book through the exporter into `folder`; the signals it gave, as text.
QStringList exportBook(const QString& folder)
{
    DaisyExporter exporter;
    QStringList events;
    QObject::connect(&exporter, &DaisyExporter::saved, [&](const QString& n) { events << "saved " + n; });
    QObject::connect(&exporter, &DaisyExporter::failed, [&](const QString& why) { events << "failed " + why; });
    exporter.start(exporttest::exportRequest(folder, {"Kurz."}, kWhen));
    if (!QTest::qWaitFor([&] { return !exporter.running(); }, 120000))
        events << "still running";
    return events;
}

int refuseNoReplace(const char*, const char*)
{
    errno = EINVAL;
    return -1;
}

const auto kEverything = QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot;

}  // namespace

// A file system without RENAME_NOREPLACE (renameat2 fails with EINVAL): the book's folder
// gets its name all the same, a taken name is passed over, and nothing is replaced.
TEST_F(DaisyBook, ABookIsSavedWhereTheFileSystemCannotRenameWithoutReplacing)
{
    const QString folder = testenv::makeDir("daisy-no-noreplace");
    const QString base = "2026-12-13 10-14 Kurz";
    ASSERT_TRUE(QDir(folder).mkdir(base));
    QFile mine(folder + "/" + base + "/mein.txt");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();
    SetNoReplaceRenameForTesting(&refuseNoReplace);
    const QStringList events = exportBook(folder);
    SetNoReplaceRenameForTesting(nullptr);
    EXPECT_EQ(events, QStringList({"saved " + base + " (2)"}));
    EXPECT_EQ(QDir(folder).entryList(kEverything, QDir::Name), QStringList({base, base + " (2)"}));
    EXPECT_EQ(QDir(folder + "/" + base).entryList(kEverything), QStringList({"mein.txt"}));
    EXPECT_EQ(check(folder + "/" + base + " (2)", "1"), "ok");
}

// Every numbered name taken: the user hears that, and the unfinished book is gone.
TEST_F(DaisyBook, WhenEveryNameIsTakenTheUserHearsSo)
{
    const QString folder = testenv::makeDir("daisy-no-name");
    const QString base = "2026-12-13 10-14 Kurz";
    QDir dir(folder);
    ASSERT_TRUE(dir.mkdir(base));
    for (int n = 2; n <= kMaxNumberedNames; ++n)
        ASSERT_TRUE(dir.mkdir(QString("%1 (%2)").arg(base).arg(n)));
    EXPECT_EQ(exportBook(folder), QStringList({"failed Alle Dateinamen für diesen Text sind schon vergeben."}));
    EXPECT_EQ(dir.entryList(kEverything).size(), kMaxNumberedNames) << "no book left under a hidden name";
}

namespace {

// A table of the book: its row sentences, read as the reader reads them, stand in content.html
// as the table's rows with their cells as printed, the header row as header cells; the clips
// point at the rows; the sentences before and after the table stay paragraphs.
TEST_F(DaisyBook, ATablesRowsAreTheRowsOfAnHtmlTable)
{
    const QString table = QStringLiteral(
        "Tabelle mit 2 Spalten und 2 Zeilen. Zeile 1: Leistung, Betrag. Zeile 2: Leistung: Grundpreis, Betrag: "
        "114,00 Euro. Ende der Tabelle.");
    BlockSentences rows;
    const QStringList sentences = {"Tabelle mit 2 Spalten und 2 Zeilen.", "Zeile 1: Leistung, Betrag.",
                                   "Zeile 2: Leistung: Grundpreis, Betrag: 114,00 Euro.", "Ende der Tabelle."};
    for (const QString& sentence : sentences)
        rows.spans.append({table.indexOf(sentence), sentence.size()});
    rows.cells = {{}, {"Leistung", "Betrag"}, {"Grundpreis", "114,00 € & mehr"}, {}};
    rows.header = {false, true, false, false};
    const QString folder = testenv::makeDir("daisy-table");
    const HelperRun run =
        renderBook(BookSentences({"Ihre Rechnung.", table, "Danke."}, {1, 1, 1}, {}, {{}, rows, {}}), folder);
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    EXPECT_EQ(check(folder, "1", "1:" + kTitle), "ok");
    QFile content(folder + "/content.html");
    ASSERT_TRUE(content.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(content.readAll());
    EXPECT_TRUE(html.contains(R"(<p><span id="s2">Tabelle mit 2 Spalten und 2 Zeilen.</span></p>
<table>
<tr id="s3"><th>Leistung</th><th>Betrag</th></tr>
<tr id="s4"><td>Grundpreis</td><td>114,00 € &amp; mehr</td></tr>
</table>
<p><span id="s5">Ende der Tabelle.</span></p>
<p><span id="s6">Danke.</span></p>)"))
        << html.toStdString();
}

}  // namespace
