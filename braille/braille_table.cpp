/*
 * Maps each BrailleTable to its liblouis file and to the name it is said and stored by, through
 * one row of kTables, and loads and stores the chosen table as that name under the user's settings
 * key.
 */
#include "braille_table.h"

#include "ClientRoutines.h"

#include <array>

namespace {

const QString kTableSetting = QStringLiteral("Braille/Table");

struct TableInfo {
    BrailleTable table;
    const char* file;
    const char* name;  // as said and as stored
};

constexpr std::array<TableInfo, 3> kTables{{
    {BrailleTable::Kurzschrift, "de-g2.ctb", "Kurzschrift"},
    {BrailleTable::Vollschrift, "de-g1.ctb", "Vollschrift"},
    {BrailleTable::Computerbraille, "de-de-comp8.ctb", "Computerbraille"},
}};

// The enum's value is the row index, so kTables rows must stay in the enum's order.
const TableInfo& infoOf(BrailleTable table) { return kTables[static_cast<std::size_t>(table)]; }

}  // namespace

const char* BrailleTableFile(BrailleTable table) { return infoOf(table).file; }

QString BrailleTableName(BrailleTable table) { return QString::fromLatin1(infoOf(table).name); }

BrailleTable NextBrailleTable(BrailleTable table)
{
    // The modulo wraps: Computerbraille (2) plus one is 3, and 3 % 3 gives Kurzschrift.
    return kTables[(static_cast<std::size_t>(table) + 1) % kTables.size()].table;
}

BrailleTable LoadBrailleTable()
{
    // Matched by name only, so an empty or unknown stored string falls through to the default.
    const QString stored = ReadRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kTableSetting);
    for (const TableInfo& info : kTables)
        if (stored == QLatin1String(info.name))
            return info.table;
    return BrailleTable::Kurzschrift;
}

bool StoreBrailleTable(BrailleTable table)
{
    return WriteRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kTableSetting, BrailleTableName(table));
}
