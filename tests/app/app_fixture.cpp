#include "app_fixture.h"

#include "test_env.h"

#include <QApplication>
#include <QInputDialog>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

#include <cstdlib>

namespace {

int g_program = 0;

template <typename Fn>
void resolve(void* handle, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn)
        ADD_FAILURE() << "engine double lacks " << name;
}

}  // namespace

FakeControls& fake()
{
    static FakeControls controls = [] {
        FakeControls c;
        void* handle = dlopen(PAGEVOX_FAKE_ENGINE, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            ADD_FAILURE() << dlerror();
            return c;
        }
        resolve(handle, "Fake_Reset", c.reset);
        resolve(handle, "Fake_Force", c.force);
        resolve(handle, "Fake_Calls", c.calls);
        resolve(handle, "Fake_SetScanners", c.setScanners);
        resolve(handle, "Fake_SetDeviceIds", c.setDeviceIds);
        resolve(handle, "Fake_SetOpenTime", c.setOpenTime);
        resolve(handle, "Fake_LastScanner", c.lastScanner);
        resolve(handle, "Fake_SetScan", c.setScan);
        resolve(handle, "Fake_SetImage", c.setImage);
        resolve(handle, "Fake_SetScanTime", c.setScanTime);
        resolve(handle, "Fake_SetBlocks", c.setBlocks);
        resolve(handle, "Fake_SetBlockResult", c.setBlockResult);
        resolve(handle, "Fake_SetBlockPages", c.setBlockPages);
        resolve(handle, "Fake_SetJob", c.setJob);
        resolve(handle, "Fake_SetProgress", c.setProgress);
        return c;
    }();
    return controls;
}

void AppTest::TearDown()
{
    destroyWindow();
    QFile::remove(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox").fileName());
    if (fake().reset)
        fake().reset();
}

void AppTest::destroyWindow()
{
    if (window) {
        window->close();
        window.reset();
    }
}

QString AppTest::makeProgram(Engine engine)
{
    const QString dir = testenv::makeDir(QStringLiteral("program-%1").arg(++g_program));
    QDir().mkpath(dir + "/bin");
    QFile::link(QStringLiteral(PAGEVOX_ENGINE_DIR "/pagevox-export"), dir + "/bin/pagevox-export");
    if (engine == Engine::Real) {
        QFile::link(QStringLiteral(PAGEVOX_ENGINE_DIR "/libnsocr.so"), dir + "/bin/libnsocr.so");
        QFile::link(QStringLiteral(PAGEVOX_ENGINE_DIR "/nsocr-worker"), dir + "/bin/nsocr-worker");
    } else if (engine == Engine::Fake) {
        QFile::link(QStringLiteral(PAGEVOX_FAKE_ENGINE), dir + "/bin/libnsocr.so");
    }
    return dir + "/pagevox";
}

TMainFM& AppTest::start(Engine engine, bool waitForStartup)
{
    if (engine == Engine::Fake)
        fake();  // load the double before the window does, so its controls are ready
    window = std::make_unique<TMainFM>(makeProgram(engine));
    QSignalSpy started(window.get(), &TMainFM::startupFinished);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    if (waitForStartup && started.isEmpty()) {
        EXPECT_TRUE(started.wait(60000)) << "start-up did not finish";
    }
    return *window;
}

bool AppTest::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

void AppTest::waitSpeechDone()
{
    auto* voice = window->voice();
    ASSERT_TRUE(waitFor([voice] {
        const TSpVoiceStatus status = voice->Status();
        return status.CurrentStreamNumber == status.LastStreamNumberQueued && voice->WaitUntilDone(0);
    }));
}

void AppTest::when(const std::function<bool()>& condition, const std::function<void()>& action)
{
    auto* timer = new QTimer(window.get());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, condition, action] {
        if (!condition())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start(10);
}

void AppTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (window->isVisible() && !window->isActiveWindow()) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 2000));
    }
    QTest::keyClick(window->logView(), key, modifiers);
}

void AppTest::type(const QString& text)
{
    for (QChar c : text) {
        if (c == QLatin1Char('\r'))
            QTest::keyClick(window->logView(), Qt::Key_Return);
        else if (c == QLatin1Char('\b'))
            QTest::keyClick(window->logView(), Qt::Key_Backspace);
        else
            QTest::keyClicks(window->logView(), QString(c));
    }
}

void AppTest::clearLog() { window->logView()->clear(); }

void AppTest::storeScannerIndex(const QString& value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox");
    settings.setValue("ScannerIndex", value);
    settings.sync();
}

void AppTest::answerPrompt(const QString& answer, bool accept)
{
    auto* timer = new QTimer(window.get());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, accept] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt)
            return;
        timer->stop();
        timer->deleteLater();
        prompt->setTextValue(answer);
        if (accept)
            prompt->accept();
        else
            prompt->reject();
    });
    timer->start(20);
}

QVariant AppTest::stored(const QString& name) const
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox");
    return settings.value(name);
}

void AppTest::scanBlocks(const QList<std::u16string>& blocks)
{
    std::vector<const char16_t*> texts;
    for (const std::u16string& b : blocks)
        texts.push_back(b.c_str());
    fake().setBlocks(texts.data(), static_cast<int>(texts.size()));
    fake().setJob(0, 50);
    storeScannerIndex("0");
    press(Qt::Key_N);
    ASSERT_FALSE(window->inputStopped());
    clearLog();
}
