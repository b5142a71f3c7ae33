// A selection by ear (scanner, voice, file): the entries are read out with their numbers,
// then the "Nummer" prompt asks for one; see CommandHost::ChooseFromList.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct SpokenList {
    QStringList entries;     // what is said for each entry, in order
    QStringList afterwards;  // said after the entries, before the prompt (empty lines left out)
    QString promptName;      // the prompt's object name
    QString promptTitle;     // and its title
    QString repeatHint;      // said when the answer chooses nothing
    // Run before entry i is said, and with -1 once the entries have been said.
    std::function<void(int)> aroundEntry = {};
};
