// Writing files safely: never replacing one, and reasons the user can act on.
#include "file_store.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST(FileStore, RenameNeverReplacesAnExistingFile)
{
    const QString dir = testenv::makeDir("rename");
    put(dir + "/new", "neu");
    put(dir + "/old", "alt");
    EXPECT_EQ(RenameNoReplace(dir + "/new", dir + "/old"), EEXIST);
    EXPECT_EQ(contents(dir + "/old"), "alt");
    EXPECT_EQ(contents(dir + "/new"), "neu");
    EXPECT_EQ(RenameNoReplace(dir + "/new", dir + "/free"), 0);
    EXPECT_EQ(contents(dir + "/free"), "neu");
    EXPECT_FALSE(QFile::exists(dir + "/new"));
}

// Without RENAME_NOREPLACE (renameat2 fails with EINVAL, as on some file systems) a file is
// linked, a folder's name taken with mkdir first; neither ever replaces what is there.
TEST(FileStore, WithoutNoReplaceFilesAndFoldersAreRenamedAndNothingIsReplaced)
{
    const QString dir = testenv::makeDir("rename-fallback");
    SetNoReplaceRenameForTesting([](const char*, const char*) {
        errno = EINVAL;
        return -1;
    });
    put(dir + "/file", "neu");
    put(dir + "/taken file", "alt");
    ASSERT_TRUE(QDir(dir).mkpath("folder"));
    put(dir + "/folder/inside", "neu");
    ASSERT_TRUE(QDir(dir).mkpath("taken folder"));
    put(dir + "/taken folder/inside", "alt");
    ASSERT_TRUE(QDir(dir).mkpath("empty folder"));
    struct Case {
        const char* from;
        const char* to;
        int result;
    };
    const Case cases[] = {
        {"file", "taken file", EEXIST},      {"file", "taken folder", EEXIST},
        {"folder", "taken folder", EEXIST},  {"folder", "empty folder", EEXIST},
        {"folder", "taken file", EEXIST},    {"folder", "new folder", 0},
        {"file", "new file", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenameNoReplace(dir + "/" + c.from, dir + "/" + c.to), c.result) << c.from << " to " << c.to;
    SetNoReplaceRenameForTesting(nullptr);
    EXPECT_EQ(contents(dir + "/taken file"), "alt");
    EXPECT_EQ(contents(dir + "/taken folder/inside"), "alt");
    EXPECT_EQ(contents(dir + "/new folder/inside"), "neu");
    EXPECT_EQ(contents(dir + "/new file"), "neu");
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"empty folder", "new file", "new folder", "taken file", "taken folder"}));
}

TEST(FileStore, AFreeNameIsFreeForEveryExtension)
{
    const QString dir = testenv::makeDir("free");
    EXPECT_EQ(FreeBaseName(dir, "Brief", {".txt", ".mp3"}), "Brief");
    put(dir + "/Brief.mp3", "");  // an audio file alone takes the name for both
    EXPECT_EQ(FreeBaseName(dir, "Brief", {".txt", ".mp3"}), "Brief (2)");
    put(dir + "/Brief (2).txt", "");
    EXPECT_EQ(FreeBaseName(dir, "Brief", {".txt", ".mp3"}), "Brief (3)");
    EXPECT_EQ(FreeBaseName(dir, "Brief", {".txt"}), "Brief");
}

// A link that points nowhere takes its name like a file: a rename onto it fails, so a
// search that took it for free would offer the same name for ever.
TEST(FileStore, ALinkToNothingTakesItsNameAndTheSearchEnds)
{
    const QString dir = testenv::makeDir("links");
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dir + "/Brief.mp3"));
    EXPECT_EQ(FreeBaseName(dir, "Brief", {".txt", ".mp3"}), "Brief (2)");
    put(dir + "/text", "Text");
    QString name;
    EXPECT_EQ(RenameToFreeName(dir + "/text", dir, "Brief", {".mp3"}, ".mp3", name), 0);
    EXPECT_EQ(name, "Brief (2)");
    EXPECT_EQ(contents(dir + "/Brief (2).mp3"), "Text");

    // Every numbered name within the bound taken: a reported failure, the file stays.
    put(dir + "/Brief (3).mp3", "");
    put(dir + "/more", "mehr");
    EXPECT_EQ(FreeBaseName(dir, "Brief", {".mp3"}, 3), "");
    EXPECT_EQ(RenameToFreeName(dir + "/more", dir, "Brief", {".mp3"}, ".mp3", name, 3), kNoFreeName);
    EXPECT_EQ(contents(dir + "/more"), "mehr");
    EXPECT_EQ(SaveErrorReason(kNoFreeName), "Alle Dateinamen für diesen Text sind schon vergeben.");
}

// A name that a search finds free but a rename finds taken (another program was quicker,
// or a file system that compares names differently) is passed over, not tried for ever.
TEST(FileStore, ANameTheRenameRefusesIsPassedOver)
{
    const QString dir = testenv::makeDir("refused");
    put(dir + "/text", "Text");
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dir + "/Brief.txt"));
    QString name;
    // Checked for ".mp3" only: "Brief" looks free, its ".txt" rename meets the link.
    EXPECT_EQ(RenameToFreeName(dir + "/text", dir, "Brief", {".mp3"}, ".txt", name, 5), 0);
    EXPECT_EQ(name, "Brief (2)");
    EXPECT_EQ(contents(dir + "/Brief (2).txt"), "Text");
}

TEST(FileStore, TemporaryFilesAreHiddenAndNew)
{
    const QString dir = testenv::makeDir("temp");
    int error = -1;
    const QString first = CreateTempFile(dir, ".mp3", error);
    ASSERT_EQ(error, 0);
    const QString second = CreateTempFile(dir, ".mp3", error);
    ASSERT_EQ(error, 0);
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith('.')) << path.toStdString();
        EXPECT_TRUE(path.endsWith(".mp3"));
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_EQ(WriteDurably(first, "Inhalt"), 0);
    EXPECT_EQ(contents(first), "Inhalt");
    CreateTempFile(dir + "/missing", ".txt", error);
    EXPECT_EQ(error, ENOENT);
}

TEST(FileStore, TheFolderIsCreatedWithItsParentsUnlessAFileStandsInTheWay)
{
    const QString dir = testenv::makeDir("folder");
    EXPECT_EQ(EnsureFolder(dir + "/Dokumente/Pagevox"), 0);
    EXPECT_TRUE(QFileInfo(dir + "/Dokumente/Pagevox").isDir());
    EXPECT_EQ(EnsureFolder(dir + "/Dokumente/Pagevox"), 0);
    put(dir + "/Datei", "");
    EXPECT_EQ(EnsureFolder(dir + "/Datei"), ENOTDIR);
    EXPECT_EQ(EnsureFolder(dir + "/Datei/Pagevox"), ENOTDIR);
    EXPECT_EQ(SaveErrorReason(ENOTDIR), "Statt des Ordners gibt es dort eine Datei.");
}
