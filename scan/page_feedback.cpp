#include "page_feedback.h"

#include "main.h"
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

// Asks the engine about every recognised page and announces what the user should know.
// An engine without page facts says nothing. True when the user was told there is no text.
bool TMainFM::AnnouncePageFeedback()
{
    QList<PageReport> pages;
    const int count = engine_.NSOCR->Img_GetPageCount(engine_.ImgObj);
    for (int i = 0; i < count && !IsEngineError(count); ++i) {
        const int rotation = engine_.NSOCR->Img_GetPageRotation(engine_.ImgObj, i);
        const int flags = engine_.NSOCR->Img_GetPageFlags(engine_.ImgObj, i);
        if (!IsEngineError(rotation) && !IsEngineError(flags))
            pages.append({rotation, flags});
    }
    const QStringList sentences = PageFeedback(pages);
    for (const QString& sentence : sentences)
        Announce(sentence, true);
    return sentences.contains(NoTextSentence());
}
