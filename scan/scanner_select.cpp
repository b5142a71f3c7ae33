// Scanner selection (Ctrl+A): the scanners are read out with their numbers, the user
// types one, and the choice is stored.
#include "scanner_select.h"

#include "ClientRoutines.h"
#include "command_host.h"
#include "engine_session.h"
#include "scan_text.h"
#include "spoken_list.h"

namespace {
const QString kNoScanner = QStringLiteral("Es wurde kein Scanner gefunden, Abbruch!");
const QString kIntro = QStringLiteral("Die verfügbaren Scanner werden jetzt vorgelesen, anschließend werden Sie "
                                      "aufgefordert, die Nummer einzugeben.");
const QString kRepeatHint = QStringLiteral("Möchten Sie die Scannerauswahl wiederholen? Drücken Sie bitte erneut STRG + A .");
}  // namespace

void ScannerSelection::Run()
{
    InputStopGuard stop(host_);
    host_.SetReadingMode(false);
    host_.StopSpeech();
    SelectScanner();
}

void ScannerSelection::SelectScanner()
{
    // The devices are discovered anew, so that a scanner switched on since start-up is
    // found; the discovery runs while the introduction is spoken. An engine that cannot
    // discover keeps its list, and the introduction then follows the list as before.
    const bool rediscovering = !IsEngineError(RunOnEngineThread([this] { return engine_.NSOCR->Scan_Rediscover(engine_.ScanObj); }));
    if (rediscovering)
        host_.Announce(kIntro, false);
    QString names;
    const int result = RunOnEngineThread([this, &names] { return engine_.NSOCR->Scan_Enumerate(engine_.ScanObj, names, 0); });
    if (IsEngineError(result)) {
        host_.Announce(kNoScanner, false);
        return;
    }
    const QStringList scanners = SplitScannerNames(names);
    if (rediscovering)
        host_.WaitForSpeech();
    else
        host_.Announce(kIntro, true);
    if (scanners.isEmpty()) {
        host_.Announce(kNoScanner, true);
        return;
    }
    SpokenList list{{}, {}, QStringLiteral("ScannerInput"), QStringLiteral("Scanner"), kRepeatHint};
    for (int i = 0; i < scanners.size(); ++i)
        list.entries << QStringLiteral("Scanner Nummer %1, %2").arg(QString::number(i), scanners.at(i));
    const int last = ReadRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerIndex"));
    if (last >= 0 && last < scanners.size())
        list.afterwards << QStringLiteral("Der zuletzt verwendete Scanner war %1, möchten Sie diesen Scanner weiter "
                                          "verwenden, drücken Sie ESC bei der Scannerauswahl")
                               .arg(scanners.at(last));
    const int n = host_.ChooseFromList(list);
    if (n < 0)
        return;
    const QString chosen = scanners.at(n);
    if (!StoreScannerChoice(engine_, n, chosen)) {
        host_.Announce(kSettingsNotSaved, true);
        return;
    }
    host_.Announce(QStringLiteral("Der Scanner, %1, wird jetzt verwendet.").arg(chosen), true);
}

// Stores the position, the name and the device id of the chosen scanner; false when the
// settings file refused a write. An engine without device ids stores an empty id: the
// choice then goes by position, and no id of an earlier choice outlives it.
bool StoreScannerChoice(EngineSession& engine, int index, const QString& name)
{
    QString device;
    if (IsEngineError(engine.NSOCR->Scan_GetDeviceId(engine.ScanObj, index, device)))
        device.clear();
    return WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerIndex"), index) &&
           WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerName"), name) &&
           WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerDevice"), device);
}

// The position of the stored scanner in the engine's list now: found by its device id
// (discovering anew once if it is not listed), or -1 when it is gone. A choice stored
// without an id, or an engine without device ids, goes by the stored position.
int FindStoredScanner(EngineSession& engine, int storedIndex)
{
    const QString device = ReadRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, QStringLiteral("ScannerDevice"));
    if (device.isEmpty())
        return storedIndex;
    const auto find = [&engine, &device] { return RunOnEngineThread([&] { return engine.NSOCR->Scan_FindDevice(engine.ScanObj, device); }); };
    int found = find();
    if (found == NSOCR_ERROR_NO_SCANNER && !IsEngineError(RunOnEngineThread([&engine] { return engine.NSOCR->Scan_Rediscover(engine.ScanObj); })))
        found = find();
    if (found == NSOCR_ERROR_NO_SCANNER)
        return -1;
    return IsEngineError(found) ? storedIndex : found;
}
