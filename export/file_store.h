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

// Renames a file or a folder, failing with EEXIST when `to` exists; never replaces it.
// Returns 0 or an errno value. Where the file system cannot rename without replacing, a
// file is linked and unlinked, and for a folder the target is made with mkdir first (which
// fails when the name is taken) and the folder renamed onto that empty one.
int RenameNoReplace(const QString& from, const QString& to);

// For tests: the call RenameNoReplace tries first (renameat2 with RENAME_NOREPLACE), 0 or -1
// with errno set. One that fails with EINVAL acts as a file system without the flag;
// nullptr restores renameat2.
using NoReplaceRename = int (*)(const char* from, const char* to);
void SetNoReplaceRenameForTesting(NoReplaceRename rename);

// How many numbered names are tried before a name counts as unavailable.
constexpr int kMaxNumberedNames = 10000;

// Returned in place of an errno value when every numbered name is taken.
constexpr int kNoFreeName = -1;

// The first of base, "base (2)", "base (3)", ... up to "base (limit)" for which no entry
// base+extension exists in the folder, for every extension given; a symbolic link counts
// as taken even when it points nowhere. Empty when every one of them is taken.
QString FreeBaseName(const QString& folder, const QString& base, const QStringList& extensions,
                     int limit = kMaxNumberedNames);

// Renames the file `from` to the first free name of FreeBaseName (checked for every
// extension given) with `extension`, never replacing a file, however often another
// process takes a name first. Sets `name` to the base name used. Returns 0, an errno
// value, or kNoFreeName once `limit` names were tried.
int RenameToFreeName(const QString& from, const QString& folder, const QString& base, const QStringList& extensions,
                     const QString& extension, QString& name, int limit = kMaxNumberedNames);

// Why a file could not be saved (an errno value or kNoFreeName), in the words the user
// hears after "Die Datei konnte nicht gespeichert werden: ".
QString SaveErrorReason(int errnoValue);
