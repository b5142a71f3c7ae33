// What the user hears about a document being read while it is recognised.
#pragma once

#include <QString>

// Said instead of reading when no page of a document holds any text.
QString DocumentNoTextSentence();

// "Seite N konnte nicht gelesen werden." for a page (from 1) of a document that could not be read.
QString UnreadablePageSentence(int page);

// "Seite N wird noch erkannt." for a page (from 1) the reader went to before it was recognised.
QString PageStillRecognisedSentence(int page);

// "Noch N Seiten werden erkannt." ("Noch 1 Seite wird erkannt." for one).
QString PagesStillRecognisedSentence(int pages);
