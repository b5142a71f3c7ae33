// Requests of later starts of the program: a handed file is opened as Ctrl+O opens one, once
// commands may run again (the newest request wins while one waits); a start without a file
// brings the window forward and says that the program runs already.
#include "main.h"

#include "open_command.h"

#include "single_instance.h"

#include <utility>

void TMainFM::AcceptLaterStarts(SingleInstance& instance)
{
    instance_ = &instance;
    connect(&instance, &SingleInstance::fileHanded, this, [this](const QString& path) {
        handedFile_ = path;
        TakeHandedOver();
    }, Qt::QueuedConnection);
    connect(&instance, &SingleInstance::startedAgain, this, [this] {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        handedRaise_ = true;
        TakeHandedOver();
    }, Qt::QueuedConnection);
}

void TMainFM::TakeHandedOver()
{
    if (!startupRan_ || closing_)
        return;
    if (std::exchange(handedRaise_, false))
        AnnounceBetween(QStringLiteral("Pagevox läuft bereits."));  // heard even while a text is read
    if (handedFile_.isEmpty() || !acPauseUpdate())
        return;
    const QString path = std::exchange(handedFile_, QString());
    RunCommand([this, &path] { open_->OpenHanded(path); });
}
