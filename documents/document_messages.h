// What the user hears when a document cannot be opened or read.
#pragma once

#include <QString>

// The sentence for an error result of opening a document.
QString DocumentOpenFailure(int result);

// "Das Dokument hat N Seiten." ("eine Seite" for one).
QString DocumentPagesSentence(int pages);

// The sentence announcing a document's blocks, as the scan's block sentence does for a page.
QString DocumentBlocksSentence(int blocks);

// Said instead of reading when no page of a document holds any text.
QString DocumentNoTextSentence();

// "Seite N konnte nicht gelesen werden." for a page (from 1) of a document that could not be read.
QString UnreadablePageSentence(int page);
