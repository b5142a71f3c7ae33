// The reading view in the window: above the log view, filled from the block list; its print
// size (Ctrl+Shift+Plus/Minus, Ctrl with the wheel) and colours (Ctrl+K), kept in the
// settings and said in a few words.
#include "main.h"

#include "ReadingView.h"
#include "ViewSettings.h"
#include "ViewStyle.h"

#include <QBoxLayout>
#include <QPlainTextEdit>

void TMainFM::CreateReadingView()
{
    readingView_ = new ReadingView(Panel2);
    auto* layout = qobject_cast<QBoxLayout*>(Panel2->layout());
    layout->insertWidget(0, readingView_, 3);
    layout->setStretchFactor(LogMemo, 1);
    const ViewSettings settings = LoadViewSettings(DesktopPalette());
    readingView_->setPointSize(settings.pointSize);
    ApplyViewColors(settings.scheme);
    connect(readingView_, &ReadingView::sizeStepRequested, this,
            [this](int steps) { RunCommand([this, steps] { ChangeViewSize(steps); }); });
}

void TMainFM::acViewLargerExecute() { ChangeViewSize(1); }

void TMainFM::acViewSmallerExecute() { ChangeViewSize(-1); }

void TMainFM::ChangeViewSize(int steps)
{
    const int before = readingView_->pointSize();
    int size = before;
    for (int i = 0; i < steps; ++i)
        size = LargerPointSize(size);
    for (int i = 0; i > steps; --i)
        size = SmallerPointSize(size);
    readingView_->setPointSize(size);
    if (size == before)
        Announce(size == kMaxPointSize ? QStringLiteral("Schrift %1, größte Stufe.").arg(size)
                                       : QStringLiteral("Schrift %1, kleinste Stufe.").arg(size),
                 false);
    else
        Announce(QStringLiteral("Schrift %1.").arg(size), false);
    if (size != before && !StoreViewSize(size))
        Announce(kSettingsNotSaved, false);
}

void TMainFM::acViewColorsExecute()
{
    ApplyViewColors(NextColorScheme(viewScheme_));
    Announce(QString::fromUtf8(ColorSchemes()[static_cast<std::size_t>(viewScheme_)].spoken), false);
    if (!StoreViewColors(viewScheme_))
        Announce(kSettingsNotSaved, false);
}

// The log view, and the panel around both, take the reading view's colours.
void TMainFM::ApplyViewColors(int scheme)
{
    viewScheme_ = scheme;
    const ColorScheme& colours = ColorSchemes()[static_cast<std::size_t>(scheme)];
    readingView_->setColorScheme(colours);
    QPalette log = LogMemo->palette();
    QPalette panel = Panel2->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        log.setColor(group, QPalette::Text, colours.text);
        log.setColor(group, QPalette::Base, colours.base);
        panel.setColor(group, QPalette::Window, colours.base);
    }
    LogMemo->setPalette(log);
    Panel2->setPalette(panel);
    Panel2->setAutoFillBackground(true);
}
