// Writing exported files safely: under a temporary name first, synced to disk, then
// renamed to their real name without ever replacing a file that exists.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Creates the folder (and its parents) when missing. Returns 0 or an errno value.
int EnsureFolder(const QString& folder);

// Creates a new empty hidden file in the folder whose name ends with the suffix; returns
// its path, or an empty string with `error` set to the errno value.
QString CreateTempFile(const QString& folder, const QString& suffix, int& error);

// Writes the bytes to the existing file and syncs it to disk. Returns 0 or an errno value.
int WriteDurably(const QString& path, const QByteArray& bytes);

// Renames, failing with EEXIST when `to` exists; never replaces it. Returns 0 or an errno
// value. Where the file system cannot rename without replacing, it links and unlinks.
int RenameNoReplace(const QString& from, const QString& to);

// The first of base, "base (2)", "base (3)", ... for which no file base+extension exists
// in the folder, for every extension given.
QString FreeBaseName(const QString& folder, const QString& base, const QStringList& extensions);

// Why a file could not be saved, in the words the user hears after "Die Datei konnte
// nicht gespeichert werden: ".
QString SaveErrorReason(int errnoValue);
