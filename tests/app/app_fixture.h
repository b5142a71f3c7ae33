// Drives the real main window offscreen, with the real engine library, the engine test
// double, or no library at all in the program's bin/ folder.
#pragma once

#include "fake_engine.h"
#include "test_env.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <QVariant>

#include <functional>
#include <string>
#include <memory>

enum class Engine { Real, Fake, Missing };

// The engine test double's controls, resolved from the loaded library.
struct FakeControls {
    decltype(&Fake_Reset) reset = nullptr;
    decltype(&Fake_Force) force = nullptr;
    decltype(&Fake_Calls) calls = nullptr;
    decltype(&Fake_SetScanners) setScanners = nullptr;
    decltype(&Fake_SetDeviceIds) setDeviceIds = nullptr;
    decltype(&Fake_SetOpenTime) setOpenTime = nullptr;
    decltype(&Fake_LastScanner) lastScanner = nullptr;
    decltype(&Fake_SetScan) setScan = nullptr;
    decltype(&Fake_SetImage) setImage = nullptr;
    decltype(&Fake_SetScanTime) setScanTime = nullptr;
    decltype(&Fake_SetBlocks) setBlocks = nullptr;
    decltype(&Fake_SetBlockResult) setBlockResult = nullptr;
    decltype(&Fake_SetBlockPages) setBlockPages = nullptr;
    decltype(&Fake_SetJob) setJob = nullptr;
    decltype(&Fake_SetProgress) setProgress = nullptr;
};
FakeControls& fake();

using testenv::ScopedEnv;

class AppTest : public ::testing::Test {
protected:
    void TearDown() override;

    // A program folder holding bin/ with the chosen engine; returns the program's path.
    QString makeProgram(Engine engine);
    // Creates and shows the window; with waitForStartup, returns once start-up has ended.
    TMainFM& start(Engine engine, bool waitForStartup = true);
    // Processes events until the condition holds; false on time-out.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);
    // Waits until the voice has nothing left to speak.
    void waitSpeechDone();
    // Runs the action once, as soon as the condition holds, from the event processing
    // of whatever runs then (a waiting announcement, a dialog): how a user's key press
    // arrives in the middle of a command.
    void when(const std::function<bool()>& condition, const std::function<void()>& action);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier);
    void type(const QString& text);
    QStringList log() const { return window->logLines(); }
    void clearLog();
    // Stores the scanner number as a previous selection would.
    void storeScannerIndex(const QString& value);
    void destroyWindow();
    // Answers the next number prompt with the text (accepted) or cancels it.
    void answerPrompt(const QString& answer, bool accept = true);
    // Stored settings, read back as the program's settings file holds them.
    QVariant stored(const QString& name) const;
    // Runs a scan with the engine double giving these blocks; ends with the log cleared.
    void scanBlocks(const QList<std::u16string>& blocks);

    std::unique_ptr<TMainFM> window;
};

inline const QString kWelcome1 = QStringLiteral("Willkommen zu Velbrooks Scans vorlesen, Version 1.3");
inline const QString kWelcome2 = QStringLiteral("Drücken Sie STRG + H um eine Hilfe zu hören.");
inline const QString kStopped = QStringLiteral("Das Vorlesen wurde gestoppt");
