// Text helpers of scanning and recognition, free of widgets.
#pragma once

#include "line_joiner.h"  // JoinLines: a block's lines as they are read and exported

#include <QString>
#include <QStringList>

// Splits the engine's comma-separated scanner names. Every comma ends an item, even an
// empty one; after the last character the item is added only when it is not empty.
// Items are kept raw: not trimmed, duplicates allowed.
QStringList SplitScannerNames(const QString& names);
