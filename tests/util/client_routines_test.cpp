// Settings store and digit test.
#include "ClientRoutines.h"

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

TEST_F(Settings, AValueThatIsNotAnIntegerIsAnErrorNamingIt)
{
    for (const char* content : {"[General]\nScannerIndex=abc\n", "[General]\nScannerIndex=99999999999\n",
                                "[General]\nScannerIndex=1, 2\n"}) {
        writeFile(content);
        try {
            read();
            ADD_FAILURE() << "no error for " << content;
        } catch (const RegistryError& e) {
            EXPECT_NE(std::string(e.what()).find("ScannerIndex"), std::string::npos);
        }
    }
}

TEST_F(Settings, AWriteThatCannotBeMadeWritesNothingAndSaysNothing)
{
    // The settings folder's place is taken by a file: the key can't be created.
    const QString folder = QFileInfo(path()).absolutePath();
    QDir(folder).removeRecursively();
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_NO_THROW(WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kIndex, 2));
    EXPECT_NO_THROW(WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kName, "B"));
    EXPECT_EQ(read(), -1);
    QFile::remove(folder);
}

TEST_F(Settings, AnUnparsableFileIsNeverOverwritten)
{
    const QByteArray broken = "[General\nScannerIndex=4\nOther=keep me\n";
    writeFile(broken);
    EXPECT_NO_THROW(WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kIndex, 2));
    EXPECT_NO_THROW(WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kName, "B"));
    EXPECT_EQ(readFile(), broken);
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
