#include "page_feedback.h"

#include "command_host.h"
#include "engine_session.h"
#include "nsocr.h"

QString NoTextSentence()
{
    return QStringLiteral("Auf der Seite wurde kein Text gefunden. Bitte legen Sie die Seite mit der Schrift "
                          "nach unten auf das Glas.");
}

QStringList PageFeedback(const QList<PageReport>& pages)
{
    bool upsideDown = false, sideways = false, atEdge = false, anyText = false;
    for (const PageReport& p : pages) {
        upsideDown = upsideDown || p.rotation == 180;
        sideways = sideways || p.rotation == 90 || p.rotation == 270;
        atEdge = atEdge || (p.flags & NSOCR_PAGE_TEXT_AT_EDGE) != 0;
        anyText = anyText || (p.flags & NSOCR_PAGE_NO_TEXT) == 0;
    }
    QStringList sentences;
    if (upsideDown)
        sentences << QStringLiteral("Die Seite lag auf dem Kopf und wurde gedreht.");
    if (sideways)
        sentences << QStringLiteral("Die Seite lag quer und wurde gedreht.");
    if (!pages.isEmpty() && !anyText)
        sentences << NoTextSentence();
    if (atEdge)
        sentences << QStringLiteral("Der Text reicht bis an den Rand des Scans, vielleicht liegt die Seite verschoben.");
    return sentences;
}

bool AnnouncePageFeedback(EngineSession& engine, CommandHost& host)
{
    QList<PageReport> pages;
    const int count = engine.NSOCR->Img_GetPageCount(engine.ImgObj);
    for (int i = 0; i < count && !IsEngineError(count); ++i) {
        const int rotation = engine.NSOCR->Img_GetPageRotation(engine.ImgObj, i);
        const int flags = engine.NSOCR->Img_GetPageFlags(engine.ImgObj, i);
        if (!IsEngineError(rotation) && !IsEngineError(flags))
            pages.append({rotation, flags});
    }
    const QStringList sentences = PageFeedback(pages);
    for (const QString& sentence : sentences)
        host.Announce(sentence, true);
    return sentences.contains(NoTextSentence());
}
