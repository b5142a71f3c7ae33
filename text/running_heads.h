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

// A page number alone: "12", "- 12 -", "Seite 12", "Seite 12 von 40", "S. 12", "12/40".
// The number, or 0 when the text is none.
int PageNumberOf(const QString& text);
