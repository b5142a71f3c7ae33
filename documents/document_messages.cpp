/*
 * Gives the German sentences spoken for a document that failed to open, for its page or section
 * count and for a failed recognition job, each chosen by result code. Any code without a sentence
 * of its own gets a general one.
 */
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
        // %1 is filled with the page limit constant.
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

// sections switches the wording to sections; exactly 1 takes the singular, every other count, 0
// included, the plural with the number.
QString DocumentPagesSentence(int pages, bool sections)
{
    if (sections)
        return pages == 1 ? QStringLiteral("Das Dokument hat einen Abschnitt.")
                          : QStringLiteral("Das Dokument hat %1 Abschnitte.").arg(pages);
    return pages == 1 ? QStringLiteral("Das Dokument hat eine Seite.")
                      : QStringLiteral("Das Dokument hat %1 Seiten.").arg(pages);
}

// The sentence for a recognition job that failed (the wait dialog's, and a document's).
QString RecognitionFailureSentence(int result)
{
    if (result == NSOCR_ERROR_CANCELLED)
        return QStringLiteral("Anwender Abbruch!");
    if (result == NSOCR_ERROR_WORKER_DIED)
        return QStringLiteral("Unerwarteter Abbruch wärend der OCR Erkennung.");
    // This code goes to DocumentOpenFailure, so both paths say the same sentence for it.
    if (result == NSOCR_ERROR_LOAD_FAILED)  // a page of a document could not be rendered
        return DocumentOpenFailure(result);
    // The limit is divided by 1024 * 1024 in integers, rounded down: a limit of 3,145,728 shows as
    // 3.
    if (result == NSOCR_ERROR_TOO_MUCH_TEXT)  // the pages read until then stay readable
        return QStringLiteral("Das Dokument hat mehr als %1 Millionen Zeichen und kann nicht weiter gelesen werden.")
            .arg(NSOCR_MAX_DOCUMENT_TEXT / (1024 * 1024));
    // Any other code gets the general recognition failure sentence.
    return QStringLiteral("OCR Fehler: Text Erkennungsfehler, Abbruch!");
}
