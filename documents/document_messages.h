// What the user hears when a document cannot be opened or read.
#pragma once

#include <QString>

// The sentence for an error result of opening a document.
QString DocumentOpenFailure(int result);

// "Das Dokument hat N Seiten." ("eine Seite" for one).
QString DocumentPagesSentence(int pages);

// Said instead of reading when no page of a document holds any text.
QString DocumentNoTextSentence();

// "Seite N konnte nicht gelesen werden." for a page (from 1) of a document that could not be read.
QString UnreadablePageSentence(int page);

// The sentence for a recognition job that ended with an error.
QString RecognitionFailureSentence(int result);

// "Seite N wird noch erkannt." for a page (from 1) the reader went to before it was recognised.
QString PageStillRecognisedSentence(int page);

// "Noch N Seiten werden erkannt." ("Noch 1 Seite wird erkannt." for one).
QString PagesStillRecognisedSentence(int pages);

// Said by the exports while a document is still being recognised.
QString ExportWhileRecognisingSentence();
