// The reading view in the window: above the log view, following the reading session (see
// view/view_follower), its print size and colours changed by its commands.
#include "main.h"

#include "ReadingView.h"
#include "view_commands.h"

#include <QBoxLayout>
#include <QPlainTextEdit>

void TMainFM::CreateReadingView()
{
    readingView_ = new ReadingView(Panel2);
    auto* layout = qobject_cast<QBoxLayout*>(Panel2->layout());
    layout->insertWidget(0, readingView_, 3);
    layout->setStretchFactor(LogMemo, 1);
    viewCommands_ = std::make_unique<ViewCommands>(*this, *readingView_, *LogMemo, *Panel2);
    viewCommands_->LoadSettings();
    connect(readingView_, &ReadingView::sizeStepRequested, this,
            [this](int steps) { RunCommand([this, steps] { viewCommands_->ChangeSize(steps); }); });
}
