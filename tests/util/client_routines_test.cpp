// Settings store and digit test.
#include "ClientRoutines.h"
#include "SettingsFile.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kIndex = QStringLiteral("ScannerIndex");
const QString kName = QStringLiteral("ScannerName");

class Settings : public ::testing::Test {
protected:
    void SetUp() override { remove(); }
    void TearDown() override { remove(); }
    static QString path()
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox").fileName();
    }
    static void remove() { QFile::remove(path()); }
    static void writeFile(const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    static QByteArray readFile()
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static int read() { return ReadRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kIndex); }
};

}  // namespace

TEST_F(Settings, LivesInTheUsersConfigFolder)
{
    EXPECT_EQ(path(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/Velbrook/Pagevox.conf");
}

TEST_F(Settings, MissingFileKeyOrValueReadsAsMinusOne)
{
    EXPECT_EQ(read(), -1);
    writeFile("[General]\nScannerName=A\n");
    EXPECT_EQ(read(), -1);
}

TEST_F(Settings, WriteCreatesTheKeyAndReplacesTheValue)
{
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(path()).absolutePath()) && QFile::exists(path()));
    WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kIndex, 3);
    EXPECT_EQ(read(), 3);
    WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kIndex, 0);
    WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kName, " Scanner, mit Komma");
    EXPECT_EQ(read(), 0);
    QSettings check(path(), QSettings::NativeFormat);
    EXPECT_EQ(check.value(kName).toString(), " Scanner, mit Komma");
}

TEST_F(Settings, StoredNegativeValuesComeBackUnchanged)
{
    for (int value : {-1, -7, 2147483647}) {
        WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kIndex, value);
        EXPECT_EQ(read(), value);
    }
}

TEST_F(Settings, AValueThatIsNotAnIntegerReadsAsAbsent)
{
    for (const char* content : {"[General]\nScannerIndex=abc\n", "[General]\nScannerIndex=99999999999\n",
                                "[General]\nScannerIndex=1, 2\n", "[General]\nScannerIndex=\n"}) {
        writeFile(content);
        EXPECT_EQ(read(), -1) << content;
    }
}

TEST_F(Settings, AWriteThatCannotBeMadeIsReportedAndWritesNothing)
{
    // The settings folder's place is taken by a file: the key can't be created.
    const QString folder = QFileInfo(path()).absolutePath();
    QDir(folder).removeRecursively();
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kIndex, 2));
    EXPECT_FALSE(WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kName, "B"));
    EXPECT_EQ(read(), -1);
    QFile::remove(folder);
    EXPECT_TRUE(WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kIndex, 2));
    EXPECT_EQ(read(), 2);
}

TEST_F(Settings, AnUnparsableFileIsNeverOverwritten)
{
    const QByteArray broken = "[General\nScannerIndex=4\nOther=keep me\n";
    writeFile(broken);
    EXPECT_FALSE(WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kIndex, 2));
    EXPECT_FALSE(WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kName, "B"));
    EXPECT_EQ(readFile(), broken);
}

TEST_F(Settings, ADamagedFileIsMovedAsideAndAFreshOneStarted)
{
    struct Case {
        const char* what;
        QByteArray content;
        SettingsCheck check;
    };
    const Case cases[] = {
        {"clean", "[General]\nScannerIndex=1\n; comment\n\n", SettingsCheck::Intact},
        {"empty", "", SettingsCheck::Intact},
        {"not a number is still a file", "[General]\nScannerIndex=abc\n", SettingsCheck::Intact},
        {"open header", "[General\nScannerIndex=4\n", SettingsCheck::Reset},
        {"line without a value", "[General]\nScannerIndex\n", SettingsCheck::Reset},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), SettingsCheck::Reset},
    };
    const QString backup = path() + ".bak";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(backup);
        writeFile(c.content);
        EXPECT_EQ(RepairSettingsFile(kSettingsKey), c.check);
        if (c.check == SettingsCheck::Intact) {
            EXPECT_EQ(readFile(), c.content);
            EXPECT_FALSE(QFile::exists(backup));
            continue;
        }
        QFile moved(backup);
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), c.content);
        EXPECT_TRUE(QFile::exists(path()));
        EXPECT_EQ(readFile(), QByteArray());
        EXPECT_TRUE(WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kIndex, 3));
        EXPECT_EQ(read(), 3);
    }
    QFile::remove(backup);
}

TEST_F(Settings, BackupsAreNumberedAndNeverOverwritten)
{
    const QString base = path() + ".bak";
    const QStringList names = {base, base + ".2", base + ".3"};
    for (const QString& name : names)
        QFile::remove(name);
    for (int i = 0; i < names.size(); ++i) {
        writeFile("[broken " + QByteArray::number(i));
        ASSERT_EQ(RepairSettingsFile(kSettingsKey), SettingsCheck::Reset);
    }
    for (int i = 0; i < names.size(); ++i) {
        QFile file(names[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << names[i].toStdString();
        EXPECT_EQ(file.readAll(), "[broken " + QByteArray::number(i));
        file.close();
        QFile::remove(names[i]);
    }
}

TEST_F(Settings, AFolderInPlaceOfTheFileIsMovedAsideToTheNextFreeName)
{
    ASSERT_TRUE(QDir().mkpath(path() + ".bak/keep"));
    QFile::remove(path());
    ASSERT_TRUE(QDir().mkpath(path()));
    EXPECT_EQ(RepairSettingsFile(kSettingsKey), SettingsCheck::Reset);
    EXPECT_TRUE(QFileInfo(path() + ".bak.2").isDir());
    EXPECT_TRUE(QFileInfo(path() + ".bak/keep").isDir()) << "an older backup stays";
    EXPECT_TRUE(QFileInfo(path()).isFile());
    QDir(path() + ".bak").removeRecursively();
    QDir(path() + ".bak.2").removeRecursively();
}

TEST(IsNumber, AcceptsOnlyNonEmptyAsciiDigitStrings)
{
    struct Case {
        QString text;
        bool number;
    };
    const Case cases[] = {
        {"", false},   {"0", true},    {"007", true}, {"-1", false},   {"+1", false},
        {"12a", false}, {" 1", false}, {"1 ", false}, {"١٢", false},   {"1.5", false},
        {"99999999999999999999", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNumber(c.text), c.number) << c.text.toStdString();
}
