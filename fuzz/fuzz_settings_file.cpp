// The settings file as found on disk (any bytes: a crash while writing, another program,
// a broken disk). Start-up's repair either leaves a file it can read as it is, or moves
// exactly those bytes to the backup and starts an empty file; reading never throws, and a
// value read back is one the file holds.
#include "ClientRoutines.h"
#include "SettingsFile.h"
#include "fuzz_qt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString settingsFile()
{
    static QTemporaryDir* home = [] {
        auto* dir = new QTemporaryDir;  // lives as long as the fuzzer
        qputenv("XDG_CONFIG_HOME", dir->path().toUtf8());
        return dir;
    }();
    (void)home;
    return SettingsFileName(kSettingsKey);
}

QByteArray readAll(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString name = settingsFile();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QDir().mkpath(QFileInfo(name).absolutePath());
    {
        QFile file(name);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
        // QSettings re-reads a file only when its size or modification time changed: give
        // every input a time of its own, as a file written by another program would have.
        static qint64 second = 0;
        FUZZ_CHECK(file.flush());
        FUZZ_CHECK(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++second),
                                    QFileDevice::FileModificationTime));
    }
    const SettingsCheck check = RepairSettingsFile(kSettingsKey);
    FUZZ_CHECK(check != SettingsCheck::ResetFailed);
    if (check == SettingsCheck::Intact) {
        FUZZ_CHECK(readAll(name) == bytes);
        FUZZ_CHECK(SettingsTextIsClean(bytes));
    } else {
        FUZZ_CHECK(readAll(name + ".bak") == bytes);
        FUZZ_CHECK(readAll(name).isEmpty());
        FUZZ_CHECK(!SettingsTextIsClean(bytes));
        QFile::remove(name + ".bak");
    }
    const int index = ReadRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerIndex"));
    if (index != -1)
        FUZZ_CHECK(bytes.contains(QByteArray::number(index)));
    return 0;
}
