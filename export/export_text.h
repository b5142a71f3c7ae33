// The text file of an export: the blocks as they are read aloud, one paragraph each.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Blocks of one page are separated by an empty line; a page break is a form feed on a
// line of its own, one for every page passed (a page without text keeps its place).
// pages[i] is the 1-based page of blocks[i]; missing entries count as page 1. Ends with
// a line break.
QString ExportText(const QStringList& blocks, const QVector<int>& pages);
