#include "view_commands.h"

#include "ClientRoutines.h"
#include "ReadingView.h"
#include "ViewSettings.h"
#include "ViewStyle.h"
#include "command_host.h"

#include <QPalette>
#include <QWidget>

ViewCommands::ViewCommands(CommandHost& host, ReadingView& view, QWidget& log, QWidget& panel)
    : host_(host), view_(view), log_(log), panel_(panel)
{
}

void ViewCommands::LoadSettings()
{
    const ViewSettings settings = LoadViewSettings(DesktopPalette());
    view_.setPointSize(settings.pointSize);
    ApplyColors(settings.scheme);
}

void ViewCommands::ChangeSize(int steps)
{
    const int before = view_.pointSize();
    int size = before;
    for (int i = 0; i < steps; ++i)
        size = LargerPointSize(size);
    for (int i = 0; i > steps; --i)
        size = SmallerPointSize(size);
    view_.setPointSize(size);
    if (size == before)
        host_.Announce(size == kMaxPointSize ? QStringLiteral("Schrift %1, größte Stufe.").arg(size)
                                             : QStringLiteral("Schrift %1, kleinste Stufe.").arg(size),
                       false);
    else
        host_.Announce(QStringLiteral("Schrift %1.").arg(size), false);
    if (size != before && !StoreViewSize(size))
        host_.Announce(kSettingsNotSaved, false);
}

void ViewCommands::NextColors()
{
    ApplyColors(NextColorScheme(scheme_));
    host_.Announce(QString::fromUtf8(ColorSchemes()[static_cast<std::size_t>(scheme_)].spoken), false);
    if (!StoreViewColors(scheme_))
        host_.Announce(kSettingsNotSaved, false);
}

// The log view, and the panel around both, take the reading view's colours.
void ViewCommands::ApplyColors(int scheme)
{
    scheme_ = scheme;
    const ColorScheme& colours = ColorSchemes()[static_cast<std::size_t>(scheme)];
    view_.setColorScheme(colours);
    QPalette log = log_.palette();
    QPalette panel = panel_.palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        log.setColor(group, QPalette::Text, colours.text);
        log.setColor(group, QPalette::Base, colours.base);
        panel.setColor(group, QPalette::Window, colours.base);
    }
    log_.setPalette(log);
    panel_.setPalette(panel);
    panel_.setAutoFillBackground(true);
}
