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
        // Copies: a command nested in the speaking may refill the lists.
        const QStringList blocks = TextBuffer;
        const QVector<int> pages = TextBufferPages;
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            // Where the text passes on to the next page, the page is named first.
            if (i > 0 && i < pages.size() && pages[i] != pages[i - 1])
                Announce(QStringLiteral("Seite %1").arg(pages[i]), false);
            SpeakText(blocks[i], false);
        }
    } else if (n >= 1 && n <= count) {
        const QString block = TextBuffer.at(n - 1);  // a nested command may empty the list
        Announce(QStringLiteral("Lese Block %1").arg(n), false);
        SpeakText(block, false);
    } else {
        Announce(QStringLiteral("Es gibt keinen Block Nr. %1!").arg(n), false);
    }
}
