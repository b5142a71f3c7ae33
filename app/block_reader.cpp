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
    const int count = static_cast<int>(TextBuffer.size());
    StopSpeech();
    if (n == 0) {
        Announce(QStringLiteral("Lese den gesamten Text."), false);
        // The reader speaks the text from its start, naming each page where the text passes
        // on to it (logged as it is heard), and follows the voice. Pages before the first one
        // recognised (a document read from where it was left) are waited for, page 1 first.
        reader_.setPosition({0, 0});
        if (Recognising() && document_.pendingBetween(0, reader_.page()) != 0) {
            WaitForPage(document_.pendingBetween(0, reader_.page()));
            return;
        }
        ReadFromPosition(false, true);
    } else if (n >= 1 && n <= count) {
        Announce(QStringLiteral("Lese Block %1").arg(n), false);
        reader_.setPosition({document_.textBlocks().at(n - 1), 0});
        ReadFromPosition(false, false);
    } else {
        Announce(QStringLiteral("Es gibt keinen Block Nr. %1!").arg(n), false);
    }
}
