// Pagevox: a reading aid that scans a page, recognises it and reads it aloud.
// "pagevox FILE" opens and reads the document FILE after the welcome (how a file manager's
// "Open with" starts it); other arguments have no effect.
#include "main.h"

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

    TMainFM window;
    const QStringList args = QApplication::arguments();
    if (args.size() > 1 && !args.at(1).startsWith(QLatin1Char('-')))
        window.OpenOnStartup(QFileInfo(args.at(1)).absoluteFilePath());
    window.show();
    window.activateWindow();
    return app.exec();
}
