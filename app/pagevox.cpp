// Pagevox: a reading aid that scans a page, recognises it and reads it aloud.
// "pagevox FILE" opens and reads the document FILE after the welcome (how a file manager's
// "Open with" starts it); other arguments have no effect. While Pagevox runs already for the
// user, a start hands its file (or, without one, a request to come forward) to it and ends.
#include "main.h"
#include "single_instance.h"

#include "ViewSettings.h"

#include <QApplication>
#include <QFileInfo>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    KeepDesktopPalette();
    QApplication::setApplicationName(QStringLiteral("Pagevox"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pagevox 1.0"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());

    const QStringList args = QApplication::arguments();
    const QString file = args.size() > 1 && !args.at(1).startsWith(QLatin1Char('-'))
                             ? QFileInfo(args.at(1)).absoluteFilePath()
                             : QString();
    SingleInstance instance;
    if (instance.Claim(file) == SingleInstance::Role::HandedOver)
        return 0;

    TMainFM window;
    window.AcceptLaterStarts(instance);
    if (!file.isEmpty())
        window.OpenOnStartup(file);
    window.show();
    window.activateWindow();
    return app.exec();
}
