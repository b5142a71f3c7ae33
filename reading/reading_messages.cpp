#include "reading_messages.h"

QString DocumentNoTextSentence() { return QStringLiteral("Im Dokument wurde kein Text gefunden."); }

QString UnreadablePageSentence(int page)
{
    return QStringLiteral("Seite %1 konnte nicht gelesen werden.").arg(page);
}

QString PageStillRecognisedSentence(int page) { return QStringLiteral("Seite %1 wird noch erkannt.").arg(page); }

QString PagesStillRecognisedSentence(int pages)
{
    if (pages == 1)
        return QStringLiteral("Noch 1 Seite wird erkannt.");
    return QStringLiteral("Noch %1 Seiten werden erkannt.").arg(pages);
}
