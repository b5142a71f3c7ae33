#include "document_messages.h"

#include "nsocr.h"

QString DocumentOpenFailure(int result)
{
    switch (result) {
    case NSOCR_ERROR_FILE_NOT_FOUND:
        return QStringLiteral("Die Datei wurde nicht gefunden, sie wurde vielleicht gelöscht oder verschoben.");
    case NSOCR_ERROR_ENCRYPTED:
        return QStringLiteral("Das Dokument ist mit einem Kennwort geschützt und kann nicht gelesen werden.");
    case NSOCR_ERROR_TOO_MANY_PAGES:
        return QStringLiteral("Das Dokument hat mehr als %1 Seiten und kann nicht gelesen werden.")
            .arg(NSOCR_MAX_DOCUMENT_PAGES);
    case NSOCR_ERROR_OPEN_TIMEOUT:
        return QStringLiteral("Das Öffnen des Dokuments hat zu lange gedauert.");
    case NSOCR_ERROR_PAGE_TOO_LARGE:
        return QStringLiteral("Eine Seite des Dokuments ist zu groß und kann nicht gelesen werden.");
    default:
        return QStringLiteral("Die Datei konnte nicht gelesen werden.");
    }
}

QString DocumentPagesSentence(int pages)
{
    return pages == 1 ? QStringLiteral("Das Dokument hat eine Seite.")
                      : QStringLiteral("Das Dokument hat %1 Seiten.").arg(pages);
}

QString DocumentBlocksSentence(int blocks)
{
    return QStringLiteral("Das Dokument enthält %1 Textblöcke, wählen Sie den gewünschten Block über die "
                          "Nummerntaste und drücken Eingabe. Drücken Sie 0 um den gesamten Text zu hören.")
        .arg(blocks);
}

QString DocumentNoTextSentence() { return QStringLiteral("Im Dokument wurde kein Text gefunden."); }

QString UnreadablePageSentence(int page)
{
    return QStringLiteral("Seite %1 konnte nicht gelesen werden.").arg(page);
}
