#include "ClientRoutines.h"

#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

// "Software\Velbrook\Pagevox" -> organisation "Velbrook", application "Pagevox".
bool splitKeyPath(const QString& keyPath, QString& organisation, QString& application)
{
    QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    if (parts.size() < 2)
        return false;
    organisation = parts.takeFirst();
    application = parts.join(QLatin1Char('-'));
    return true;
}

std::unique_ptr<QSettings> settingsFor(const QString& organisation, const QString& application)
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
}

bool cleanFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && SettingsTextIsClean(file.readAll());
}

QString quoted(const QString& name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }

}  // namespace

TRegistry::TRegistry(unsigned access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::setRootKey(RegRoot root) { root_ = root; }

bool TRegistry::OpenKey(const QString& keyPath, bool canCreate)
{
    CloseKey();
    QString organisation, application;
    if (root_ != RegRoot::HKEY_CURRENT_USER || !splitKeyPath(keyPath, organisation, application))
        return false;
    auto settings = settingsFor(organisation, application);
    const QFileInfo file(settings->fileName());
    if (file.exists()) {
        if (!file.isReadable())
            return false;
        // A file we cannot parse is never rewritten: writing would drop what it holds.
        if (settings->status() != QSettings::NoError || !cleanFile(file.filePath()))
            return false;
        if ((access_ & KEY_ALL_ACCESS) == KEY_ALL_ACCESS && !file.isWritable())
            return false;
    } else {
        if (!canCreate)
            return false;
        if (!QDir().mkpath(file.absolutePath()))
            return false;
    }
    key_ = std::move(settings);
    return true;
}

void TRegistry::CloseKey()
{
    if (key_)
        key_->sync();
    key_.reset();
}

bool TRegistry::ValueExists(const QString& name) const { return key_ && key_->contains(name); }

int TRegistry::ReadInteger(const QString& name) const
{
    if (!key_)
        throw RegistryError("Kein Schlüssel geöffnet für " + quoted(name).toStdString());
    const QVariant value = key_->value(name);
    bool ok = false;
    const int result = value.toString().toInt(&ok, 10);
    if (!ok)
        throw RegistryError("Ungültiger Datentyp für " + quoted(name).toStdString());
    return result;
}

QString TRegistry::ReadString(const QString& name) const
{
    if (!key_)
        return QString();
    const QVariant value = key_->value(name);
    return value.canConvert<QString>() ? value.toString() : QString();
}

void TRegistry::WriteInteger(const QString& name, int value) { WriteValue(name, value); }

void TRegistry::WriteString(const QString& name, const QString& value) { WriteValue(name, value); }

void TRegistry::WriteValue(const QString& name, const QVariant& value)
{
    if (!key_ || (access_ & KEY_ALL_ACCESS) != KEY_ALL_ACCESS)
        throw RegistryError("Fehler beim Schreiben von " + quoted(name).toStdString());
    key_->setValue(name, value);
    key_->sync();
    if (key_->status() != QSettings::NoError)
        throw RegistryError("Fehler beim Schreiben von " + quoted(name).toStdString());
}

std::unique_ptr<TRegistry> OpenRegForRead() { return std::make_unique<TRegistry>(KEY_READ); }

std::unique_ptr<TRegistry> OpenRegForWrite() { return std::make_unique<TRegistry>(KEY_ALL_ACCESS); }

int ReadRegInteger(RegRoot root, const QString& keyPath, const QString& valueName)
{
    int result = -1;
    auto reg = OpenRegForRead();
    reg->setRootKey(root);
    if (reg->OpenKey(keyPath, false)) {
        try {
            if (reg->ValueExists(valueName))
                result = reg->ReadInteger(valueName);
        } catch (const RegistryError&) {
            result = -1;  // not a number: as good as absent
        }
        reg->CloseKey();
    }
    return result;
}

QString ReadRegString(RegRoot root, const QString& keyPath, const QString& valueName)
{
    QString result;
    auto reg = OpenRegForRead();
    reg->setRootKey(root);
    if (reg->OpenKey(keyPath, false)) {
        result = reg->ReadString(valueName);
        reg->CloseKey();
    }
    return result;
}

namespace {

template <class Store>
bool writeValue(RegRoot root, const QString& keyPath, Store store)
{
    auto reg = OpenRegForWrite();
    reg->setRootKey(root);
    if (!reg->OpenKey(keyPath, true))
        return false;
    try {
        store(*reg);
    } catch (const RegistryError&) {
        return false;
    }
    reg->CloseKey();
    return true;
}

}  // namespace

bool WriteRegInteger(RegRoot root, const QString& keyPath, const QString& valueName, int value)
{
    return writeValue(root, keyPath, [&](TRegistry& reg) { reg.WriteInteger(valueName, value); });
}

bool WriteRegString(RegRoot root, const QString& keyPath, const QString& valueName, const QString& value)
{
    return writeValue(root, keyPath, [&](TRegistry& reg) { reg.WriteString(valueName, value); });
}

bool IsNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString StripTrailingBackslash(const QString& text)
{
    if (!text.isEmpty() && text.endsWith(QLatin1Char('/')))
        return text.left(text.size() - 1);
    return text;
}
