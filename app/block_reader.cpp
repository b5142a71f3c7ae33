// Block reader: in reading mode, digits and Enter typed in the log view choose a block
// of the recognised page; 0 reads all of them.
#include "main.h"

void TMainFM::LogMemoKeyPress(QChar key)
{
    if (!LeseModusAn)
        return;
    if (key >= QLatin1Char('0') && key <= QLatin1Char('9')) {
        currentKeys.append(key);
        return;
    }
    if (key.unicode() != 13 || currentKeys.isEmpty())
        return;
    bool ok = false;
    const int n = currentKeys.toInt(&ok, 10);
    if (ok) {
        ReadBlock(n);
        return;
    }
    // Too large for a block number: no such block, named as typed.
    const QString typed = currentKeys;
    currentKeys.clear();
    StopSpeech();
    Announce(QStringLiteral("Es gibt keinen Block Nr. %1!").arg(typed), false);
}

void TMainFM::ReadBlock(int n)
{
    currentKeys.clear();
    session_->ReadBlock(n);
}
