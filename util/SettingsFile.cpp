#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

constexpr int kMaxBackups = 10000;

bool fileIsClean(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (!SettingsTextIsClean(file.readAll()))
        return false;
    return QSettings(fileName, QSettings::IniFormat).status() == QSettings::NoError;
}

// Renames without replacing: QFile::rename refuses an existing target.
bool moveAside(const QString& fileName)
{
    for (int n = 1; n <= kMaxBackups; ++n) {
        const QString backup = fileName + (n == 1 ? QStringLiteral(".bak") : QStringLiteral(".bak.%1").arg(n));
        if (QFileInfo::exists(backup) || QFileInfo(backup).isSymLink())
            continue;
        if (QFile::rename(fileName, backup))
            return true;
        if (!QFileInfo::exists(backup))
            return false;  // not a name clash: the folder refuses the rename
    }
    return false;
}

}  // namespace

bool MoveFileAside(const QString& fileName) { return moveAside(fileName); }

bool SettingsTextIsClean(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') ? !line.endsWith(']') : !line.contains('='))
            return false;
    }
    return true;
}

QString SettingsFileName(const QString& keyPath)
{
    QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    if (parts.size() < 2)
        return QString();
    const QString organisation = parts.takeFirst();
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, parts.join(QLatin1Char('-')))
        .fileName();
}

SettingsCheck RepairSettingsFile(const QString& keyPath)
{
    const QString fileName = SettingsFileName(keyPath);
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || (!info.exists() && !info.isSymLink()))
        return SettingsCheck::Intact;
    if (info.isFile() && info.isReadable() && fileIsClean(fileName))
        return SettingsCheck::Intact;
    if (!moveAside(fileName))
        return SettingsCheck::ResetFailed;
    QFile fresh(fileName);
    if (!fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return SettingsCheck::ResetFailed;
    return SettingsCheck::Reset;
}
