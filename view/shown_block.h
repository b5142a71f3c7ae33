// A block as the reading view shows it, when that is not the text the reader reads (a table is
// read as sentences and shown as a grid), and where each place the reader names stands in it.
#pragma once

#include <QString>
#include <QVector>

#include <optional>

// A stretch of the read text and where it is shown.
struct ShownSpan {
    enum class Mapping {
        Same,    // the same characters: every place maps one to one
        Whole,   // any part of it shows the whole shown stretch (a cell's "114,00 Euro" as "114,00 €")
        Entire,  // only the whole of it maps (a row's sentence to its line; a word of it to nothing)
    };
    int readStart = 0;
    int readLength = 0;
    int shownStart = 0;
    int shownLength = 0;
    Mapping mapping = Mapping::Same;
};

struct ShownBlock {
    QString text;
    QVector<ShownSpan> spans;  // empty: shown as read
    bool grid = false;         // set in a font of fixed pitch, its columns aligned by spaces

    ShownBlock() = default;
    ShownBlock(const QString& shown) : text(shown) {}  // NOLINT: a plain text is shown as read
};

// Where the read characters [start, start + length) stand in the shown text, as a start and a
// length: the narrowest span holding them all decides, unless they are only a part of an Entire
// span; then the narrowest other span they touch. Nothing where no span answers. A block shown
// as read (no spans) maps every place to itself.
std::optional<std::pair<int, int>> ShownRange(const QVector<ShownSpan>& spans, int start, int length);
