// Scanner selection (Ctrl+A), and the stored choice the scan goes by.
#pragma once

#include <QString>

class CommandHost;
struct EngineSession;

class ScannerSelection {
public:
    ScannerSelection(CommandHost& host, EngineSession& engine) : host_(host), engine_(engine) {}

    // Ctrl+A: the scanners are read out with their numbers, the user types one, and the
    // choice is stored.
    void Run();

private:
    void SelectScanner();

    CommandHost& host_;
    EngineSession& engine_;
};

// Stores the position, the name and the device id of the chosen scanner; false when the
// settings file refused a write.
bool StoreScannerChoice(EngineSession& engine, int index, const QString& name);
// The position of the stored scanner in the engine's list now, or -1 when it is gone.
int FindStoredScanner(EngineSession& engine, int storedIndex);
