// Text helpers of scanning and recognition, free of widgets.
#pragma once

#include <QString>
#include <QStringList>

// Splits the engine's comma-separated scanner names. Every comma ends an item, even an
// empty one; after the last character the item is added only when it is not empty.
// Items are kept raw: not trimmed, duplicates allowed.
QStringList SplitScannerNames(const QString& names);

// Replaces every CR LF pair, left to right, with one space; lone CR or LF stay.
QString JoinLines(const QString& text);
