// For the benches that drive the real window: a home of their own, the window started, a
// document opened.
#pragma once

#include "main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace windowbench {

// Settings, stored positions and the runtime folder below `home`, nothing of the user's.
inline void isolateHome(const QString& home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_STATE_HOME", (home + "/state").toUtf8());
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (home + "/runtime").toUtf8());
}

// Shows the window and waits for its start-up; false (said on stderr) when it failed.
inline bool start(TMainFM& window)
{
    QSignalSpy started(&window, &TMainFM::startupFinished);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window) || (started.isEmpty() && !started.wait(60000)) ||
        !started.first().first().toBool()) {
        std::fprintf(stderr, "start-up failed\n");
        return false;
    }
    return true;
}

// Ctrl+O, answering the file prompt with the first (newest) file; returns once it is open.
inline void openNewestFile(TMainFM& window)
{
    auto* answer = new QTimer(&window);
    QObject::connect(answer, &QTimer::timeout, answer, [answer] {
        if (auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            answer->deleteLater();
            prompt->setTextValue(QStringLiteral("0"));
            prompt->accept();
        }
    });
    answer->start(20);
    QTest::keyClick(window.logView(), Qt::Key_O, Qt::ControlModifier);
}

}  // namespace windowbench
