// Running heads and page numbers: the lines a long document prints at the top or foot of its
// pages again and again ("Jahresbericht 2026", "Seite 12 von 40", "- 12 -"). Read aloud on
// every page they drown the text; the listener hears the page's name instead.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// For each page's blocks (in reading order; a page without text is an empty list), whether each
// block is a running head. Only a short block without a closing full stop, among the first or
// the last two of its page, can be one. It is one when the same text, or the same but for its
// numbers, stands at the top or foot of at least a third of the pages with text and of two of
// them; a page number standing alone (see IsPageNumber) is one also where it names its own page.
// A document with fewer than two pages with text has none, and where every block would be
// one, none is marked: the text is never taken away whole.
QVector<QVector<bool>> FindRunningHeads(const QVector<QStringList>& pages);

// FindRunningHeads in two steps, for a document that grows page by page: what each page offers
// (computed once a page), then the marks from all pages' offers.
struct HeadCandidate {
    int index = 0;    // the block's place on its page
    QString key;      // its text as compared across pages
    int number = 0;   // the page number it states alone, or 0
};
QVector<HeadCandidate> HeadCandidatesOf(const QStringList& blocks);
// `candidates[p]` and `blockCounts[p]`: page p's offers and its number of blocks.
QVector<QVector<bool>> MarkRunningHeads(const QVector<QVector<HeadCandidate>>& candidates,
                                        const QVector<int>& blockCounts);

// A page number alone: "12", "- 12 -", "Seite 12", "Seite 12 von 40", "S. 12", "12/40".
// The number, or 0 when the text is none.
int PageNumberOf(const QString& text);
