#include "ViewSettings.h"

#include "ClientRoutines.h"
#include "ViewStyle.h"

#include <QGuiApplication>
#include <QPalette>

#include <optional>

namespace {
const QString kSizeSetting = QStringLiteral("View/Size");
const QString kColorsSetting = QStringLiteral("View/Colors");

std::optional<QPalette>& keptPalette()
{
    static std::optional<QPalette> palette;
    return palette;
}

}  // namespace

void KeepDesktopPalette() { keptPalette() = QGuiApplication::palette(); }

QPalette DesktopPalette() { return keptPalette().value_or(QGuiApplication::palette()); }

ViewSettings LoadViewSettings(const QPalette& desktop)
{
    ViewSettings settings;
    const int size = ReadRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kSizeSetting);
    settings.pointSize = size > 0 ? ValidPointSize(size) : kDefaultPointSize;
    const int scheme = ColorSchemeIndex(ReadRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kColorsSetting));
    settings.scheme = scheme >= 0 ? scheme : DesktopColorScheme(desktop);
    return settings;
}

bool StoreViewSize(int pointSize)
{
    return WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kSizeSetting, pointSize);
}

bool StoreViewColors(int scheme)
{
    return WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kColorsSetting,
                          QString::fromLatin1(ColorSchemes()[static_cast<std::size_t>(scheme)].key));
}
