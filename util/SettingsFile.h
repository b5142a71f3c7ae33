// The settings file itself: whether its text can be parsed, and moving a damaged file
// aside so that the user starts afresh instead of being trapped by it.
#pragma once

#include <QByteArray>
#include <QString>

// True when every line is blank, a comment, a [section] header or a key=value pair.
// QSettings reads damaged files leniently and would write back only what it understood.
bool SettingsTextIsClean(const QByteArray& text);

// The file that holds the key path's settings ("Software\Velbrook\Pagevox" ->
// $XDG_CONFIG_HOME/Velbrook/Pagevox.conf); empty for a key path that names no file.
QString SettingsFileName(const QString& keyPath);

enum class SettingsCheck {
    Intact,       // absent, or readable and parsable: left as it is
    Reset,        // damaged: moved aside to a numbered backup, a fresh empty file started
    ResetFailed,  // damaged, and it could not be moved aside: settings cannot be kept
};

// Renames the file to <name>.bak, or <name>.bak.2, .bak.3, ... when that is taken; never
// replaces a file. False when it could not be moved.
bool MoveFileAside(const QString& fileName);

// Moves a file that cannot be read or parsed to <name>.bak, or <name>.bak.2, .bak.3, ...
// when that is taken (a backup is never overwritten), and starts an empty file.
SettingsCheck RepairSettingsFile(const QString& keyPath);
