// The export helper program: blocks in, an MP3 out that a real decoder plays, with the
// title and the chapters a tag reader finds.
#include "export_protocol.h"
#include "helper_run.h"
#include "pulse_server.h"
#include "test_audio.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

const std::string kFirst = "Der Brief kam am Montag. Frau Müller las ihn zweimal.";
const std::string kSecond = "Auf der zweiten Seite steht die Rechnung über 120 Euro.";
const std::string kThird = "Mit freundlichen Grüßen, Ihre Stadtwerke.";

using exporttest::HelperRun;

HelperRun runHelper(const std::vector<audiobook::Block>& blocks, const QString& output, const QStringList& options = {})
{
    return exporttest::runHelper(QStringList{"--title", "Brief an Frau Müller"} + options + QStringList{output},
                                 audiobook::EncodeBlocks(blocks));
}

QString newFile(const QString& name)
{
    const QString path = testenv::makeDir("audio-book") + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

struct Tag {
    QString title;
    struct Chapter {
        QString id;
        int startMs;
        int endMs;
        QString title;
    };
    QList<Chapter> chapters;
    QStringList toc;
};

// The tag as mutagen's mid3v2 lists it: an ID3 reader of its own.
std::optional<Tag> readTag(const QString& path)
{
    QProcess lister;
    lister.start("mid3v2", {"-l", path});
    if (!lister.waitForFinished(30000) || lister.exitCode() != 0)
        return std::nullopt;
    Tag tag;
    static const QRegularExpression chap("^CHAP=(\\S+) time=(\\d+)\\.\\.(\\d+)");
    for (const QString& line : QString::fromUtf8(lister.readAllStandardOutput()).split('\n')) {
        if (const auto m = chap.match(line); m.hasMatch())
            tag.chapters.append({m.captured(1), m.captured(2).toInt(), m.captured(3).toInt(), {}});
        else if (line.startsWith("    TIT2=") && !tag.chapters.isEmpty())
            tag.chapters.last().title = line.mid(9);
        else if (line.startsWith("TIT2="))
            tag.title = line.mid(5);
        else if (line.startsWith("CTOC="))
            tag.toc = line.section("child_element_ids=", 1).split(',');
    }
    return tag;
}

double seconds(const testenv::Wav& wav) { return double(wav.samples.size()) / wav.rate; }

class AudioBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testenv::installed("mpg123") || !testenv::installed("mid3v2"))
            GTEST_SKIP() << "mpg123 or mid3v2 (python3-mutagen) not installed";
    }
};

}  // namespace

TEST_F(AudioBook, APageIsSpokenIntoAnMp3WithItsTitleAndNoChapters)
{
    const QString mp3 = newFile("one.mp3");
    const HelperRun run = runHelper({{1, kFirst}, {1, kSecond}}, mp3);
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.lines.last(), "done");
    EXPECT_TRUE(run.lines.contains("progress 1000"));

    const auto wav = testenv::decodeMp3(mp3);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_GT(seconds(*wav), 4.0);
    EXPECT_GT(testenv::loudWindows(wav->samples, wav->rate) * 0.02, 0.5 * seconds(*wav)) << "mostly speech";
    // 48 kbit/s: the file is 6000 bytes a second, give or take the tag and the last frame.
    EXPECT_NEAR(QFileInfo(mp3).size(), seconds(*wav) * 6000, 2000);

    const auto tag = readTag(mp3);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->title, "Brief an Frau Müller");
    EXPECT_TRUE(tag->chapters.isEmpty());
}

TEST_F(AudioBook, EveryPageWithTextIsAChapterThatEndsWhereTheNextBegins)
{
    const QString mp3 = newFile("pages.mp3");
    const HelperRun run = runHelper({{1, kFirst}, {1, kSecond}, {2, kThird}, {4, kFirst}}, mp3);
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    const auto wav = testenv::decodeMp3(mp3);
    ASSERT_TRUE(wav);
    const auto tag = readTag(mp3);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->title, "Brief an Frau Müller");
    ASSERT_EQ(tag->chapters.size(), 3);
    EXPECT_EQ(tag->toc, QStringList({"ch1", "ch2", "ch3"}));
    const QStringList titles = {"Seite 1", "Seite 2", "Seite 4"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tag->chapters[i].title, titles[i]);
        EXPECT_LT(tag->chapters[i].startMs, tag->chapters[i].endMs);
        if (i > 0) {
            EXPECT_EQ(tag->chapters[i].startMs, tag->chapters[i - 1].endMs);
        }
    }
    EXPECT_EQ(tag->chapters.first().startMs, 0);
    EXPECT_NEAR(tag->chapters.last().endMs / 1000.0, seconds(*wav), 0.05);
    // The first page holds two of the four texts: it is the longest chapter.
    EXPECT_GT(tag->chapters[0].endMs - tag->chapters[0].startMs, tag->chapters[1].endMs - tag->chapters[1].startMs);

    // A file's sections are chapters named as sections.
    const QString book = newFile("sections.mp3");
    ASSERT_EQ(runHelper({{1, kFirst}, {2, kThird}}, book, {"--sections"}).exitCode, 0);
    const auto sections = readTag(book);
    ASSERT_TRUE(sections);
    ASSERT_EQ(sections->chapters.size(), 2);
    EXPECT_EQ(sections->chapters[1].title, "Abschnitt 2");
}

// The rate is given in words per minute; espeak-ng's normal rate is 175.
TEST_F(AudioBook, TwiceTheRateTakesHalfTheTime)
{
    const std::vector<audiobook::Block> blocks = {{1, kFirst}, {1, kSecond}, {1, kThird}};
    double normal = 0;
    for (const int rate : {175, 350}) {
        const QString mp3 = newFile(QString("rate-%1.mp3").arg(rate));
        ASSERT_EQ(runHelper(blocks, mp3, {"--rate", QString::number(rate)}).exitCode, 0);
        const auto wav = testenv::decodeMp3(mp3);
        ASSERT_TRUE(wav);
        if (rate == 175) {
            normal = seconds(*wav);
        } else {
            EXPECT_NEAR(seconds(*wav), normal / 2, 0.1 * normal / 2);
        }
    }
}

TEST_F(AudioBook, FailuresAreReportedWithTheirErrno)
{
    struct Case {
        const char* label;
        QString output;
        QStringList options;
        QString expectedLineStart;
    };
    const Case cases[] = {
        {"no such folder", testenv::makeDir("fail") + "/missing/x.mp3", {}, "error 2 "},
    };
    for (const Case& c : cases) {
        const HelperRun run = runHelper({{1, kFirst}}, c.output, c.options);
        EXPECT_EQ(run.exitCode, 1) << c.label;
        ASSERT_FALSE(run.lines.isEmpty()) << c.label;
        EXPECT_TRUE(run.lines.last().startsWith(c.expectedLineStart)) << c.label << ": " << run.lines.last().toStdString();
        EXPECT_FALSE(run.lines.contains("done")) << c.label;
    }
}

// A stored voice that espeak-ng lacks (removed since, or named by another program) gives
// the German voice, as live speech does: the same audio as without a voice.
TEST_F(AudioBook, AVoiceEspeakLacksFallsBackToTheGermanVoice)
{
    const std::vector<audiobook::Block> blocks = {{1, kFirst}};
    const QString german = newFile("german.mp3");
    ASSERT_EQ(runHelper(blocks, german).exitCode, 0);
    const auto expected = testenv::decodeMp3(german);
    const QString lacking = newFile("lacking.mp3");  // a folder of its own: the first is gone
    const HelperRun run = runHelper(blocks, lacking, {"--voice", "xx-nonexistent"});
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.lines.last(), "done");
    const auto heard = testenv::decodeMp3(lacking);
    ASSERT_TRUE(expected && heard);
    EXPECT_GT(seconds(*heard), 2.0);
    EXPECT_TRUE(heard->samples == expected->samples) << seconds(*heard) << " s against " << seconds(*expected) << " s";
}

TEST(ExportProtocol, BlocksSurviveTheTripAndMalformedInputIsRefused)
{
    const std::vector<audiobook::Block> blocks = {{1, "Zeile\neins"}, {3, ""}, {3, "B 1 5\nfalsch"}};
    std::vector<audiobook::Block> decoded;
    ASSERT_TRUE(audiobook::DecodeBlocks(audiobook::EncodeBlocks(blocks), decoded));
    ASSERT_EQ(decoded.size(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(decoded[i].page, blocks[i].page);
        EXPECT_EQ(decoded[i].text, blocks[i].text);
    }
    for (const char* bad : {"X 1 1\na", "B 1 5\nkurz", "B 0 1\na", "B -1 1\na", "B 1\na", "B 1 1a\nb", "B 1 1\nab"})
        EXPECT_FALSE(audiobook::DecodeBlocks(bad, decoded)) << bad;
}

// The helper's answers as the program reads them: a number that is not a plain decimal in
// its range makes the line unknown, never a wrong value.
TEST(ExportProtocol, AnswersAreReadWithTheirNumbersOrNotAtAll)
{
    using Kind = audiobook::Answer::Kind;
    struct Case {
        std::string line;
        Kind kind;
        int value;
        std::string text;
    };
    const Case cases[] = {
        {audiobook::ProgressLine(250), Kind::Progress, 250, ""},
        {"progress 1000", Kind::Progress, 1000, ""},
        {"progress 1001", Kind::Unknown, 0, ""},
        {"progress -1", Kind::Unknown, 0, ""},
        {"progress +5", Kind::Unknown, 0, ""},
        {"progress 5 ", Kind::Unknown, 0, ""},
        {"progress ", Kind::Unknown, 0, ""},
        {audiobook::ErrorLine(28, "No space\nleft"), Kind::Error, 28, "No space left"},
        {audiobook::ErrorLine(0, ""), Kind::Error, 0, ""},
        {"error 28", Kind::Unknown, 0, ""},
        {"error x28 text", Kind::Unknown, 0, ""},
        {audiobook::DoneLine(), Kind::Done, 0, ""},
        {"done ", Kind::Unknown, 0, ""},
        {"fertig", Kind::Unknown, 0, ""},
    };
    for (const Case& c : cases) {
        const audiobook::Answer answer = audiobook::ParseAnswer(c.line);
        EXPECT_EQ(answer.kind, c.kind) << c.line;
        EXPECT_EQ(answer.value, c.value) << c.line;
        EXPECT_EQ(answer.text, c.text) << c.line;
    }
}
