// The Exporter without the window: what ends up in the folder, in which order it is
// reported, and what is left after an abort or a failure.
#include "Exporter.h"
#include "export_text.h"
#include "helper_run.h"
#include "test_audio.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

const QStringList kBlocks = {"Stadtwerke Nordheim GmbH", "Sehr geehrte Frau Müller, Ihre Rechnung liegt bei.",
                             "Mit freundlichen Grüßen"};
const QDateTime kWhen(QDate(2026, 12, 13), QTime(10, 14));
const QString kBase = "2026-12-13 10-14 Stadtwerke Nordheim GmbH";

// Returns the marker "<missing>" when the file cannot be opened, so a comparison against expected
// content fails visibly instead of matching an empty file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry of the folder, hidden ones included, sorted.
QStringList entries(const QString& folder)
{
    // Hidden entries are listed too, so any hidden file left behind in the folder makes a
    // comparison with the expected list fail.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class ExporterTest : public ::testing::Test {
protected:
    ExportRequest request(const QString& folder, const QStringList& blocks = kBlocks) const
    {
        // Every block goes to page 1, so the three default blocks give the pages {1, 1, 1} that
        // the first test passes to ExportText.
        return exporttest::exportRequest(folder, blocks, kWhen);
    }

    // Runs the export to its end; returns the signals in the order they came.
    QStringList run(const ExportRequest& r)
    {
        QStringList events;
        // The lambdas capture events by reference, so they must not outlive this call.
        QObject::connect(&exporter, &Exporter::textSaved, [&](const QString& n) { events << "text " + n; });
        QObject::connect(&exporter, &Exporter::audioSaved, [&](const QString& n) { events << "audio " + n; });
        QObject::connect(&exporter, &Exporter::failed, [&](const QString& why) { events << "failed " + why; });
        exporter.start(r);
        // Waits up to 120 s for running() to turn false; on timeout the test fails but still
        // returns the signals received so far.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !exporter.running(); }, 120000));
        // Drops every connection on the exporter, including ones a test made before calling run.
        // Without it, a second run would call lambdas whose events list has already been
        // destroyed.
        exporter.disconnect();
        return events;
    }

    Exporter exporter;
};

}  // namespace

TEST_F(ExporterTest, TheTextIsSavedFirstThenTheAudioUnderTheSameName)
{
    const QString folder = testenv::makeDir("export") + "/Dokumente/Pagevox";
    EXPECT_EQ(run(request(folder)), QStringList({"text " + kBase + ".txt", "audio " + kBase + ".mp3"}));
    // Sorted by name, so the .mp3 comes first. Only the pair is left; no hidden file remains in
    // the folder.
    EXPECT_EQ(entries(folder), QStringList({kBase + ".mp3", kBase + ".txt"}));
    EXPECT_EQ(contents(folder + "/" + kBase + ".txt"), ExportText(kBlocks, {1, 1, 1}).toUtf8());
    const auto wav = testenv::decodeMp3(folder + "/" + kBase + ".mp3");
    ASSERT_TRUE(wav);
    // More samples than the sample rate means the decoded audio lasts longer than one second.
    EXPECT_GT(wav->samples.size(), std::size_t(wav->rate));
    EXPECT_EQ(exporter.percent(), 100);
}

TEST_F(ExporterTest, ASecondExportMakesASecondPairAndLeavesTheFirstAlone)
{
    const QString folder = testenv::makeDir("twice");
    run(request(folder));
    // Kept so the check after the second export shows that the first audio file was not rewritten.
    const QByteArray firstAudio = contents(folder + "/" + kBase + ".mp3");
    const QStringList other = {"Stadtwerke Nordheim GmbH", "Eine andere Seite."};
    EXPECT_EQ(run(request(folder, other)),
              QStringList({"text " + kBase + " (2).txt", "audio " + kBase + " (2).mp3"}));
    EXPECT_EQ(contents(folder + "/" + kBase + ".txt"), ExportText(kBlocks, {}).toUtf8());
    EXPECT_EQ(contents(folder + "/" + kBase + ".mp3"), firstAudio);
    EXPECT_EQ(contents(folder + "/" + kBase + " (2).txt"), ExportText(other, {}).toUtf8());
}

// An audio file of that name, made by someone else meanwhile, keeps its content; the
// export's audio takes the next free name.
TEST_F(ExporterTest, AnAudioFileThatAppearsDuringTheExportIsNotReplaced)
{
    const QString folder = testenv::makeDir("appears");
    // Connected before run, so it fires between text and audio; run's disconnect removes it
    // afterwards.
    QObject::connect(&exporter, &Exporter::textSaved, [&] {
        QFile file(folder + "/" + kBase + ".mp3");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("fremd");
    });
    // Here the pair ends up under different names: the text keeps the base name and only the audio
    // moves to " (2)".
    EXPECT_EQ(run(request(folder)), QStringList({"text " + kBase + ".txt", "audio " + kBase + " (2).mp3"}));
    EXPECT_EQ(contents(folder + "/" + kBase + ".mp3"), "fremd");
}

// A link that points nowhere under the audio file's name once made the search for a free
// name spin on the GUI thread: the pair goes to the next free name instead.
TEST_F(ExporterTest, ALinkToNothingUnderTheNameIsPassedOver)
{
    const QString folder = testenv::makeDir("dangling");
    // Creates a link named like the audio file that points to "gone", which does not exist.
    ASSERT_TRUE(QFile::link(folder + "/gone", folder + "/" + kBase + ".mp3"));
    // The link counts as taken for both extensions, so even the text moves to " (2)".
    EXPECT_EQ(run(request(folder)), QStringList({"text " + kBase + " (2).txt", "audio " + kBase + " (2).mp3"}));
    EXPECT_TRUE(QFileInfo(folder + "/" + kBase + ".mp3").isSymLink());
}

TEST_F(ExporterTest, AnAbortLeavesOnlyWhatWasReportedAsSaved)
{
    struct Case {
        const char* label;
        bool afterText;  // abort once the text is saved, else right after the start
        QStringList left;
    };
    const Case cases[] = {
        {"at once", false, {}},
        {"while the audio is made", true, {kBase + ".txt"}},
    };
    QStringList longText;
    // 40 copies of the three blocks give 120 blocks, so making the audio takes long enough for the
    // abort to land during it.
    for (int i = 0; i < 40; ++i)
        longText << kBlocks;
    for (const Case& c : cases) {
        const QString folder = testenv::makeDir("abort");
        QSignalSpy audio(&exporter, &Exporter::audioSaved);
        QSignalSpy failed(&exporter, &Exporter::failed);
        QSignalSpy text(&exporter, &Exporter::textSaved);
        exporter.start(request(folder, longText));
        if (c.afterText) {
            // In the second case the abort waits until the text has been written, so only that
            // file may remain.
            ASSERT_TRUE(text.wait(20000)) << c.label;
        }
        exporter.abort();
        // abort() has to end the run at once, not just once some later event has been handled.
        EXPECT_FALSE(exporter.running());
        // Leaves time for late signals or file operations, so the checks below also catch anything
        // that happens after the abort.
        QTest::qWait(200);
        EXPECT_EQ(entries(folder), c.left) << c.label;
        // An abort is reported neither as a saved audio file nor as a failure.
        EXPECT_TRUE(audio.isEmpty() && failed.isEmpty()) << c.label;
    }
}

TEST_F(ExporterTest, FailuresAreReportedAndKeepWhatWasSaved)
{
    const QString root = testenv::makeDir("failures");
    // An empty file named "Datei" where the first case expects its folder.
    QFile blocker(root + "/Datei");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case {
        const char* label;
        QString folder;
        QString helper;
        QStringList events;
        QStringList left;
    };
    const Case cases[] = {
        {"a file where the folder belongs", root + "/Datei", PAGEVOX_EXPORT_HELPER,
         {"failed Statt des Ordners gibt es dort eine Datei."}, {}},
        {"no helper program", root + "/ohne", root + "/missing/pagevox-export",
         {"text " + kBase + ".txt", "failed Das Programm für die Audiodatei wurde nicht gefunden."}, {kBase + ".txt"}},
        {"a helper that dies", root + "/stirbt", "/bin/false",
         {"text " + kBase + ".txt", "failed Die Sprachausgabe konnte die Audiodatei nicht erzeugen."}, {kBase + ".txt"}},
    };
    for (const Case& c : cases) {
        ExportRequest r = request(c.folder);
        r.helperProgram = c.helper;
        EXPECT_EQ(run(r), c.events) << c.label;
        // In the first case the folder path is a file, so there is no folder listing to check.
        if (QFileInfo(c.folder).isDir()) {
            EXPECT_EQ(entries(c.folder), c.left) << c.label;
        }
    }
}

// Runs only inside tests/export/small_disk.sh, which mounts a 64 KiB file system.
TEST(ExporterOnASmallDisk, AFullDiskIsReportedAndTheTextStays)
{
    const QString disk = qEnvironmentVariable("PAGEVOX_SMALL_DISK");
    // The variable is set only by the script that mounts the small file system.
    if (disk.isEmpty())
        GTEST_SKIP() << "runs under small_disk.sh (ctest: export_full_disk)";
    QStringList blocks;
    // 90 blocks are enough for the audio to outgrow the disk while the text still fits.
    for (int i = 0; i < 30; ++i)
        blocks << kBlocks;
    ExportRequest r;
    r.blocks = blocks;
    r.folder = disk + "/Pagevox";
    r.helperProgram = PAGEVOX_EXPORT_HELPER;
    r.when = kWhen;
    Exporter exporter;
    QStringList events;
    QObject::connect(&exporter, &Exporter::textSaved, [&](const QString& n) { events << "text " + n; });
    QObject::connect(&exporter, &Exporter::audioSaved, [&](const QString& n) { events << "audio " + n; });
    QObject::connect(&exporter, &Exporter::failed, [&](const QString& why) { events << "failed " + why; });
    exporter.start(r);
    // ASSERT here, because the checks below are meaningless if the export never ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exporter.running(); }, 120000));
    EXPECT_EQ(events, QStringList({"text " + kBase + ".txt", "failed Der Datenträger ist voll."}));
    // The audio file that did not fit leaves nothing behind, not even a hidden file.
    EXPECT_EQ(entries(r.folder), QStringList({kBase + ".txt"}));
    EXPECT_EQ(contents(r.folder + "/" + kBase + ".txt"), ExportText(blocks, {}).toUtf8());
}
