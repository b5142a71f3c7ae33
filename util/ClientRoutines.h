// Settings store and string helpers.
//
// The settings live in a QSettings INI file per user: the key path
// "Software\Velbrook\Pagevox" under HKEY_CURRENT_USER maps to
// $XDG_CONFIG_HOME/Velbrook/Pagevox.conf. Every operation opens its own
// registry object, does one read or one write, and releases it.
#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

class QSettings;

enum class RegRoot { HKEY_CURRENT_USER };

inline constexpr unsigned KEY_READ = 0x20019;
inline constexpr unsigned KEY_ALL_ACCESS = 0xF003F;

inline const QString kSettingsKey = QStringLiteral("Software\\Velbrook\\Pagevox");
// Said when a choice the user made could not be written to the settings.
inline const QString kSettingsNotSaved = QStringLiteral("Die Einstellungen konnten nicht gespeichert werden.");

// A value that exists but cannot be read or written as asked.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A registry object: an access mask, a root, and at most one open key.
class TRegistry {
public:
    explicit TRegistry(unsigned access);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    void setRootKey(RegRoot root);
    // Opens the key path below the root; with canCreate the key is created when missing.
    // False when the key is missing (and not to be created), unreadable or unusable.
    bool OpenKey(const QString& keyPath, bool canCreate);
    void CloseKey();

    bool ValueExists(const QString& name) const;
    int ReadInteger(const QString& name) const;  // throws RegistryError
    QString ReadString(const QString& name) const;  // empty when missing or not text
    void WriteInteger(const QString& name, int value);        // throws RegistryError
    void WriteString(const QString& name, const QString& value);  // throws RegistryError

private:
    void WriteValue(const QString& name, const QVariant& value);
    unsigned access_;
    RegRoot root_ = RegRoot::HKEY_CURRENT_USER;
    std::unique_ptr<QSettings> key_;
};

std::unique_ptr<TRegistry> OpenRegForRead();
std::unique_ptr<TRegistry> OpenRegForWrite();

// -1 when the key or the value is missing or unreadable, and when the value is not a
// 32-bit integer: a damaged value counts as no choice, never as a failure.
int ReadRegInteger(RegRoot root, const QString& keyPath, const QString& valueName);
// Empty when the key or the value is missing or unreadable.
QString ReadRegString(RegRoot root, const QString& keyPath, const QString& valueName);
// True when the value has reached the file. False when the key can neither be opened nor
// created, or storing failed; the callers tell the user, nothing is thrown.
bool WriteRegInteger(RegRoot root, const QString& keyPath, const QString& valueName, int value);
bool WriteRegString(RegRoot root, const QString& keyPath, const QString& valueName, const QString& value);

// True when the text is not empty and holds only the ASCII digits 0 to 9.
bool IsNumber(const QString& text);

// The text without one trailing path separator ('/' on this platform), else unchanged.
QString StripTrailingBackslash(const QString& text);
