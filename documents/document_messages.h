// What the user hears when a document cannot be opened or read.
#pragma once

#include "reading_messages.h"

#include <QString>

// The sentence for an error result of opening a document.
QString DocumentOpenFailure(int result);

// "Das Dokument hat N Seiten." ("eine Seite" for one).
QString DocumentPagesSentence(int pages, bool sections = false);

// The sentence for a recognition job that ended with an error.
QString RecognitionFailureSentence(int result);
