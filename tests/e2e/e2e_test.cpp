// From scanner to speech: Ctrl+A chooses SANE's pnm device, Ctrl+N scans the page the test
// rendered into the pnm backend's file, the real engine recognises it, and the block
// reader reads it. Feeder scans come from SANE's test backend and from a backend of the
// tests that feeds rendered pages.
#include "app_fixture.h"

#include "page_renderer.h"
#include "pulse_server.h"
#include "test_audio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

#include <cstdlib>

namespace {

const QString kScanning = "Es wird gescannt, bitte haben Sie etwas Geduld.";
const QString kWorking = "Der Scan wird bearbeitet und der Text erkannt.";
const QString kWhole = "Lese den gesamten Text.";

class PnmOnly : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString dir = testenv::makeDir("sane-pnm");
        QFile dll(dir + "/dll.conf");
        ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
        dll.write("pnm\n");
        dll.close();
        qputenv("SANE_CONFIG_DIR", dir.toUtf8());
    }
    void TearDown() override { QFile::remove(pagerender::kPnmScannerFile); }
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new PnmOnly);

class EndToEnd : public AppTest {
protected:
    void putOnScanner(const pagerender::Page& page) { ASSERT_TRUE(pagerender::putOnPnmScanner(page.image)); }

    // Ctrl+A, answer 0: returns the chosen scanner's name.
    QString chooseFirstScanner()
    {
        answerPrompt("0");
        press(Qt::Key_A);
        const QString chosen = stored("ScannerName").toString();
        EXPECT_EQ(stored("ScannerIndex").toInt(), 0);
        return chosen;
    }

    int queued() const { return window->voice()->Status().LastStreamNumberQueued; }

    void TearDown() override
    {
        writeSaneConfig("dll.conf", "pnm\n");
        AppTest::TearDown();
    }

    // Writes a file of the private SANE configuration; dll.conf is read at every sane_init.
    void writeSaneConfig(const QString& name, const QByteArray& text)
    {
        QFile file(qEnvironmentVariable("SANE_CONFIG_DIR") + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Ctrl+A twice: the first lists the scanners, the second chooses the one of that name.
    void chooseScannerNamed(const QString& name)
    {
        answerPrompt("");
        press(Qt::Key_A);
        const int line = log().indexOf(QRegularExpression("^Scanner Nummer \\d+, " + QRegularExpression::escape(name) + "$"));
        ASSERT_GE(line, 0) << log().join('\n').toStdString();
        answerPrompt(log().at(line).section(' ', 2, 2).chopped(1));
        press(Qt::Key_A);
        ASSERT_EQ(log().last(), QString("Der Scanner, %1, wird jetzt verwendet.").arg(name));
    }
};

QString blocksSentence(int n)
{
    return QString("Die Seite enthält %1 Textblöcke, wählen Sie den gewünschten Block über die Nummerntaste und "
                   "drücken Eingabe. Drücken Sie 0 um den gesamten Text zu hören.")
        .arg(n);
}

}  // namespace

TEST_F(EndToEnd, ChooseTheScannerScanALetterAndReadItsBlocks)
{
    const pagerender::Page letter = pagerender::render(pagerender::Layout::Letter);
    putOnScanner(letter);
    start(Engine::Real);

    clearLog();
    const QString name = chooseFirstScanner();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_TRUE(log().contains("Scanner Nummer 0, " + name)) << log().join('\n').toStdString();
    EXPECT_EQ(log().last(), QString("Der Scanner, %1, wird jetzt verwendet.").arg(name));

    clearLog();
    press(Qt::Key_N);
    const QStringList& blocks = window->session().textBuffer();
    ASSERT_GE(blocks.size(), 2) << log().join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(log(), QStringList({kScanning, kWorking, "Gescannte Seitenanzahl: 1", blocksSentence(blocks.size())}));
    // The letter's head is said as who wrote when and about what; as printed, the page is read whole.
    EXPECT_EQ(blocks.first(), "Brief von Maria Köhler, vom 3. März 2025. Betreff: Rückfrage zu Ihrer Rechnung vom 14. "
                              "Februar.");
    const QStringList printed = window->session().document().printedTexts();
    EXPECT_LE(pagerender::charErrorRate(letter.text(), printed.join(' ')), 0.02) << printed.join('\n').toStdString();
    for (const QString& block : blocks)
        EXPECT_FALSE(block.contains("\r\n"));
    EXPECT_TRUE(window->readingMode());

    clearLog();
    int before = queued();
    type("0\r");
    EXPECT_EQ(log(), QStringList({kWhole}));
    // The reader hands the voice a few blocks ahead of the one heard, the rest as it goes on.
    EXPECT_TRUE(waitFor([&] { return queued() - before >= 1 + blocks.size(); }));
    EXPECT_EQ(queued() - before, 1 + blocks.size());

    before = queued();
    type("1\r");
    EXPECT_EQ(log().last(), "Lese Block 1");
    EXPECT_EQ(queued() - before, 2);

    type(QString::number(blocks.size() + 1) + "\r");
    EXPECT_EQ(log().last(), QString("Es gibt keinen Block Nr. %1!").arg(blocks.size() + 1));
}

TEST_F(EndToEnd, APageOfOneBlockIsReadAtOnce)
{
    const pagerender::Page page = pagerender::renderParagraphs({pagerender::sampleParagraphs().first()});
    putOnScanner(page);
    start(Engine::Real);
    chooseFirstScanner();
    clearLog();
    press(Qt::Key_N);
    ASSERT_EQ(window->session().textBuffer().size(), 1) << log().join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(log(), QStringList({kScanning, kWorking, "Gescannte Seitenanzahl: 1", kWhole}));
    EXPECT_LE(pagerender::charErrorRate(page.text(), window->session().textBuffer().first()), 0.02);
}

// What the user hears about the page itself, between the page count and the reading: a page
// lying upside down is turned and read right, a blank one (or one laid the wrong way up) gets
// advice, a page shifted so that its text is cut by the right edge gets a warning, an upright
// one nothing.
namespace {

struct FeedbackCase {
    const char* name;
    QImage (*scan)();
    const char* said;  // the sentence between page count and reading; nullptr: none
    bool read;         // the page is read aloud
    bool whole;        // all of the paragraph is on the scan, and is read right
};

void PrintTo(const FeedbackCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString kParagraph = pagerender::sampleParagraphs().first();

const FeedbackCase kFeedback[] = {
    {"upside_down", [] { return pagerender::renderParagraphs({kParagraph}, 180).image; },
     "Die Seite lag auf dem Kopf und wurde gedreht.", true, true},
    {"blank", [] { return pagerender::blank(); },
     "Auf der Seite wurde kein Text gefunden. Bitte legen Sie die Seite mit der Schrift nach unten auf das Glas.",
     false, false},
    {"shifted_right", [] { return pagerender::shiftedRight(pagerender::renderParagraphs({kParagraph}).image, 500); },
     "Der Text reicht bis an den Rand des Scans, vielleicht liegt die Seite verschoben.", true, false},
    {"upright", [] { return pagerender::renderParagraphs({kParagraph}).image; }, nullptr, true, true},
};

}  // namespace

class PageFeedbackEndToEnd : public EndToEnd, public ::testing::WithParamInterface<FeedbackCase> {};

TEST_P(PageFeedbackEndToEnd, IsSaidAfterRecognitionBeforeReading)
{
    const FeedbackCase& c = GetParam();
    ASSERT_TRUE(pagerender::putOnPnmScanner(c.scan()));
    start(Engine::Real);
    chooseFirstScanner();
    clearLog();
    press(Qt::Key_N);
    QStringList expected = {kScanning, kWorking, "Gescannte Seitenanzahl: 1"};
    if (c.said)
        expected << QString::fromUtf8(c.said);
    if (c.read)
        expected << kWhole;
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(window->session().textBuffer().isEmpty(), !c.read);
    EXPECT_TRUE(window->readingMode());
    if (c.whole) {
        EXPECT_LE(pagerender::charErrorRate(kParagraph, window->session().textBuffer().join(' ')), 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageFeedbackEndToEnd, ::testing::ValuesIn(kFeedback),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Seconds of voiced audio in a recording: the number of loud 20 ms windows.
double voicedSeconds(const std::vector<std::int16_t>& samples, int rate)
{
    return testenv::loudWindows(samples, rate) * 0.02;
}

// The same texts spoken by a voice of their own into a WAV file, as fast as possible.
double voicedSecondsOf(const QStringList& texts)
{
    const QString wav = testenv::makeDir("reference") + "/reference.wav";
    testenv::ScopedEnv sink("PAGEVOX_AUDIO_SINK", "wav");
    testenv::ScopedEnv file("PAGEVOX_AUDIO_WAV", wav);
    testenv::ScopedEnv pace("PAGEVOX_AUDIO_PACE", "0");
    {
        TSpVoice voice;
        for (const QString& text : texts)
            voice.Speak(text, TSpVoice::SVSFlagsAsync);
        voice.WaitUntilDone(-1);
    }
    const auto recorded = testenv::readWav(wav);
    return recorded ? voicedSeconds(recorded->samples, recorded->rate) : 0;
}

}  // namespace

// The page is heard through a real audio server: the recording of its null sink holds as
// much speech as the recognised text takes to say.
TEST_F(EndToEnd, ThePageIsHeardThroughPulseAudio)
{
    if (!testenv::installed("pulseaudio") || !testenv::installed("parec"))
        GTEST_SKIP() << "pulseaudio or parec not installed";
    testenv::PulseServer server(testenv::makeDir("pulse-e2e"));
    ASSERT_TRUE(server.running()) << server.log();
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
    ScopedEnv address("PULSE_SERVER", server.address());

    const QString paragraph = "Der Brief kam am Montag. Frau Müller las ihn zweimal und legte ihn dann "
                              "auf den großen Tisch am Fenster.";
    putOnScanner(pagerender::renderParagraphs({paragraph}));
    start(Engine::Real);
    storeScannerIndex("0");

    testenv::PulseRecorder recorder(server);
    ASSERT_TRUE(recorder.waitConnected());
    press(Qt::Key_N);  // returns once the page's text is queued after the waiting sentences
    ASSERT_EQ(window->session().textBuffer().size(), 1) << log().join(QLatin1Char(10)).toStdString();
    const QStringList heard = {"Es wird gescannt, bitte haben Sie etwas Geduld.",
                               "Der Scan wird bearbeitet und der Text erkannt.", "Gescannte Seitenanzahl: 1",
                               kWhole, window->session().textBuffer().first()};
    ASSERT_TRUE(window->voice()->WaitUntilDone(60000));
    QTest::qWait(300);
    const std::vector<std::int16_t> samples = recorder.stop();

    const double recorded = voicedSeconds(samples, testenv::PulseRecorder::kRate);
    const double expected = voicedSecondsOf(heard);
    ASSERT_GT(expected, 5.0);
    EXPECT_NEAR(recorded, expected, 0.15 * expected) << "recorded " << recorded << " s of speech";
}

namespace {

QString exportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Pagevox";
}

QStringList exportedFiles()
{
    return QDir(exportFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Seconds of audio the voice makes of the texts, each spoken as a stream of its own.
double spokenSecondsOf(const QStringList& texts)
{
    const QString wav = testenv::makeDir("reference-export") + "/reference.wav";
    testenv::ScopedEnv sink("PAGEVOX_AUDIO_SINK", "wav");
    testenv::ScopedEnv file("PAGEVOX_AUDIO_WAV", wav);
    testenv::ScopedEnv pace("PAGEVOX_AUDIO_PACE", "0");
    {
        TSpVoice voice;
        for (const QString& text : texts)
            voice.Speak(text, TSpVoice::SVSFlagsAsync);
        voice.WaitUntilDone(-1);
    }
    const auto recorded = testenv::readWav(wav);
    return recorded ? double(recorded->samples.size()) / recorded->rate : 0;
}

}  // namespace

// A scanned page saved with Ctrl+E: the text file holds the page, the MP3 plays as long as
// the voice takes to say it; a second Ctrl+E makes a second pair, and a window closed
// during an export leaves nothing behind.
TEST_F(EndToEnd, ExportSavesThePageAsTextAndAsAnAudioBook)
{
    if (!testenv::installed("mpg123"))
        GTEST_SKIP() << "mpg123 not installed";
    const pagerender::Page letter = pagerender::render(pagerender::Layout::Letter);
    putOnScanner(letter);
    start(Engine::Real);
    storeScannerIndex("0");
    press(Qt::Key_N);
    const QStringList blocks = window->session().textBuffer();
    ASSERT_GE(blocks.size(), 2) << log().join(QLatin1Char(10)).toStdString();

    const auto exportOnce = [this] {
        clearLog();
        press(Qt::Key_E);
        return waitFor([this] { return !log().filter("Die Audiodatei ").isEmpty(); }, 120000);
    };
    ASSERT_TRUE(exportOnce()) << log().join(QLatin1Char(10)).toStdString();
    const QStringList first = exportedFiles();
    ASSERT_EQ(first.size(), 2) << first.join(", ").toStdString();
    const QString base = exportFolder() + "/" + QFileInfo(first.first()).completeBaseName();

    const QString text = QString::fromUtf8(fileBytes(base + ".txt"));
    EXPECT_EQ(text.split("\n\n").size(), blocks.size());
    EXPECT_LE(pagerender::charErrorRate(letter.text(), text.simplified()), 0.02) << text.toStdString();

    const auto audio = testenv::decodeMp3(base + ".mp3");
    ASSERT_TRUE(audio) << "mpg123 could not decode the file";
    const double seconds = double(audio->samples.size()) / audio->rate;
    const double expected = spokenSecondsOf(blocks);
    ASSERT_GT(expected, 10.0);
    EXPECT_NEAR(seconds, expected, 0.1 * expected);

    const QByteArray firstText = fileBytes(base + ".txt");
    const QByteArray firstAudio = fileBytes(base + ".mp3");
    ASSERT_TRUE(exportOnce()) << log().join(QLatin1Char(10)).toStdString();
    const QStringList second = exportedFiles();
    EXPECT_EQ(second.size(), 4) << second.join(", ").toStdString();
    EXPECT_EQ(fileBytes(base + ".txt"), firstText);
    EXPECT_EQ(fileBytes(base + ".mp3"), firstAudio);

    press(Qt::Key_E);
    window->close();
    QTest::qWait(500);
    EXPECT_EQ(exportedFiles(), second);
}

// A feeder scan of ten sheets through the whole program: SANE's test backend feeds them,
// the real engine takes every page, and the command ends in reading mode. The test
// backend's sheets carry pictures, not text, so what is read is only as long as what
// recognition finds on them.
TEST_F(EndToEnd, AFeederScanOfTenSheetsGoesThroughTheWholeProgram)
{
    writeSaneConfig("dll.conf", "pnm\ntest\n");
    writeSaneConfig("test.conf", "number_of_devices 1\nscan-source \"Automatic Document Feeder\"\nbr_x 60.0\nbr_y 40.0\n");
    start(Engine::Real);
    chooseScannerNamed("Noname frontend-tester");
    clearLog();
    press(Qt::Key_N);
    const QStringList lines = log();
    ASSERT_GE(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(0, 3), QStringList({kScanning, kWorking, "Gescannte Seitenanzahl: 10"}));
    EXPECT_TRUE(window->readingMode()) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains("Fehler")) << lines.join('\n').toStdString();
}

// Pages with text through a feeder: a SANE backend of the tests (sheet_feeder_backend.cpp)
// feeds three rendered pages, each under a heading of its own. The blocks read cover every
// page in page order, and the block count the user hears is the number of blocks read.
TEST_F(EndToEnd, AFeederScanOfPagesWithTextIsReadPageAfterPage)
{
    const QString dir = qEnvironmentVariable("SANE_CONFIG_DIR");
    const QStringList headings = {"Kapitel Eins", "Kapitel Zwei", "Kapitel Drei"};
    const QStringList paragraphs = pagerender::sampleParagraphs();
    QStringList sheets, texts;
    for (int i = 0; i < headings.size(); ++i) {
        const auto page = pagerender::renderParagraphs({headings[i], paragraphs[i % paragraphs.size()]});
        sheets << QString("%1/sheet%2.pgm").arg(dir).arg(i + 1);
        ASSERT_TRUE(pagerender::savePnm(page.image, sheets.last()));
        texts << page.text();
    }
    writeSaneConfig("sheetfeeder.conf", sheets.join('\n').toUtf8() + '\n');
    writeSaneConfig("dll.conf", "pnm\nsheetfeeder\n");
    ScopedEnv backends("LD_LIBRARY_PATH", PAGEVOX_SANE_BACKENDS);
    start(Engine::Real);
    chooseScannerNamed("Pagevox Test sheet feeder");
    clearLog();
    press(Qt::Key_N);

    const QStringList& blocks = window->session().textBuffer();
    EXPECT_EQ(log(), QStringList({kScanning, kWorking, "Gescannte Seitenanzahl: 3", blocksSentence(blocks.size())}));
    qsizetype previous = -1;
    for (int page = 1; page <= headings.size(); ++page) {
        const QString& heading = headings[page - 1];
        const qsizetype at = blocks.indexOf(QRegularExpression("^" + heading));
        EXPECT_GT(at, previous) << heading.toStdString() << " in:\n" << blocks.join('\n').toStdString();
        // Each block knows its sheet: the heading's block and the blocks after it on the same sheet.
        if (at >= 0 && at < window->session().textBufferPages().size()) {
            EXPECT_EQ(window->session().textBufferPages()[at], page) << heading.toStdString();
        }
        previous = at;
    }
    ASSERT_EQ(window->session().textBufferPages().size(), blocks.size());
    EXPECT_TRUE(std::is_sorted(window->session().textBufferPages().begin(), window->session().textBufferPages().end()));
    EXPECT_LE(pagerender::charErrorRate(texts.join(' '), blocks.join(' ')), 0.02) << blocks.join('\n').toStdString();
}
