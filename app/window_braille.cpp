// The braille line in the window: brltty's display (braille/braille_display) showing the
// reading session (braille/braille_line), the window's messages flashed on it, and Ctrl+Shift+B
// choosing its braille table.
#include "main.h"

#include "braille_display.h"
#include "braille_line.h"
#include "braille_table.h"

#include <QGuiApplication>

namespace {
const QString kDisplayConnected = QStringLiteral("Die Braillezeile ist verbunden.");
}  // namespace

void TMainFM::CreateBrailleLine()
{
    brailleDisplay_ = new BrailleDisplay(this);
    brailleLine_ = new BrailleLine(*this, *session_, *brailleDisplay_, this);
    // Said once each time a display appears; its absence is never said.
    connect(brailleDisplay_, &BrailleDisplay::appeared, this, [this] {
        RunSlot([this] {
            if (!closing_)
                AnnounceBetween(kDisplayConnected);
        });
    });
}

// Under X11 the line belongs to this window (shown while it has the focus); elsewhere it takes
// BrlAPI's root path.
void TMainFM::StartBrailleLine()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        brailleDisplay_->setWindow(static_cast<unsigned long>(winId()));
    brailleDisplay_->start();
}

void TMainFM::ShowOnBraille(const QString& message)
{
    if (brailleLine_ && !closing_)
        brailleLine_->showMessage(message);
}

void TMainFM::acBrailleTableExecute()
{
    const BrailleTable table = NextBrailleTable(brailleLine_->table());
    brailleLine_->setTable(table);
    Interject(QStringLiteral("Braille: %1.").arg(BrailleTableName(table)));
    if (!StoreBrailleTable(table))
        Interject(kSettingsNotSaved);
}
