// Names of exported files: "2026-12-13 10-14 Stadtwerke Nordheim GmbH", the date and
// time of the export and the first words of the text, without the characters that file
// systems refuse.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The first words of the first block (at most kNameWords words and kNameChars
// characters, cut between words), after the date and time.
QString ExportBaseName(const QDateTime& when, const QStringList& blocks);

// Replaces what Linux, Windows and FAT/exFAT file systems refuse in a file name
// (/ \ : * ? " < > | and control characters) with spaces, collapses runs of white space
// and drops spaces and dots at both ends.
QString CleanFileName(const QString& text);

// The base name with " (2)", " (3)", ... appended, for the n-th try (n = 1: unchanged).
QString NumberedName(const QString& base, int n);

constexpr int kNameWords = 5;
constexpr int kNameChars = 40;
