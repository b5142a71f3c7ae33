/*
 * Keeps the reading positions and the last text read in two JSON files and reconciles them with
 * another program sharing the folder. open() loads both files into memory, and remember() and
 * rememberText() change only that memory and set dirty flags. writeIfDue() or flush() later writes
 * the changes to disk. A write takes the lock file, writes the text, re-reads the positions file,
 * merges it with the local entries and writes the result. Each file is replaced whole through
 * QSaveFile.
 */
#include "PositionStore.h"

#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>

namespace {

const QString kPositionsName = QStringLiteral("positions.json");
const QString kTextName = QStringLiteral("last-text.json");
const QString kLockName = QStringLiteral("pagevox-state.lock");

bool isScan(const QString& id) { return id.startsWith(QLatin1String("scan:")); }

enum class Read { Absent, Good, Damaged };

// Reads a JSON object from the file; anything else (unreadable, not JSON, not an object, not
// of the expected shape) is damage.
Read readObject(const QString& fileName, QJsonObject& object, const std::function<bool(const QJsonObject&)>& valid)
{
    // A dangling symlink does not exist but is a symlink, so it is not Absent; isFile() then fails
    // and it counts as Damaged.
    const QFileInfo info(fileName);
    if (!info.exists() && !info.isSymLink())
        return Read::Absent;
    QFile file(fileName);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return Read::Damaged;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject() || !valid(json.object()))
        return Read::Damaged;
    object = json.object();
    return Read::Good;
}

bool validPositions(const QJsonObject& object)
{
    if (!object.value(QLatin1String("documents")).isArray())
        return false;
    const QJsonArray documents = object.value(QLatin1String("documents")).toArray();
    // Any single bad entry makes the whole file damaged, not just that entry.
    return std::all_of(documents.begin(), documents.end(), [](const QJsonValue& v) {
        const QJsonObject entry = v.toObject();
        return v.isObject() && entry.value(QLatin1String("id")).isString() &&
               entry.value(QLatin1String("block")).isDouble() && entry.value(QLatin1String("sentence")).isDouble();
    });
}

// A whole number from `low` to `high`; a missing optional field counts as valid.
bool inRange(const QJsonValue& value, double low, double high, bool optional = false)
{
    // Undefined means the key is missing. A present null or a string fails the isDouble() check
    // even when the field is optional.
    if (value.isUndefined())
        return optional;
    return value.isDouble() && value.toDouble() >= low && value.toDouble() <= high;
}

// The text read last: its blocks' texts and pages, and page counts a document can have (a
// page number of two billion would make every page a list to fill).
bool validText(const QJsonObject& object)
{
    if (!object.value(QLatin1String("id")).isString() || !object.value(QLatin1String("blocks")).isArray() ||
        !inRange(object.value(QLatin1String("pages")), 0, PositionStore::kMaxPages, true))
        return false;
    const QJsonArray blocks = object.value(QLatin1String("blocks")).toArray();
    return std::all_of(blocks.begin(), blocks.end(), [](const QJsonValue& v) {
        const QJsonObject block = v.toObject();
        return v.isObject() && block.value(QLatin1String("text")).isString() &&
               inRange(block.value(QLatin1String("page")), 1, PositionStore::kMaxPages) &&
               inRange(block.value(QLatin1String("heading")), 0, 3, true);
    });
}

std::vector<StoredPosition> entriesOf(const QJsonObject& positions)
{
    std::vector<StoredPosition> entries;
    for (const QJsonValue& v : positions.value(QLatin1String("documents")).toArray()) {
        const QJsonObject e = v.toObject();
        // The check comes before the push, so a longer file yields at most kMaxDocuments entries
        // and the rest are dropped.
        if (static_cast<int>(entries.size()) >= PositionStore::kMaxDocuments)
            break;
        entries.push_back({e.value(QLatin1String("id")).toString(),
                           {e.value(QLatin1String("block")).toInt(), e.value(QLatin1String("sentence")).toInt()},
                           e.value(QLatin1String("page")).toInt(),
                           e.value(QLatin1String("paragraph")).toInt(-1)});
    }
    return entries;
}

bool writeJson(const QString& fileName, const QJsonObject& object)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // On a short write the temporary file is discarded and the old file on disk stays as it was;
    // only commit() replaces it.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

PositionStore::PositionStore(const QString& folder, Clock clock) : folder_(folder), clock_(std::move(clock)) {}

QString PositionStore::DefaultFolder()
{
    // An unset, empty or relative state directory falls back to the home folder's .local/state.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/pagevox");
}

QString PositionStore::positionsFile() const { return folder_ + QLatin1Char('/') + kPositionsName; }

QString PositionStore::textFile() const { return folder_ + QLatin1Char('/') + kTextName; }

QString PositionStore::lockFile() const { return folder_ + QLatin1Char('/') + kLockName; }

qint64 PositionStore::now() const
{
    // An injected clock makes write timing testable. Otherwise a monotonic clock is used, and only
    // differences between its values matter.
    if (clock_)
        return clock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PositionStore::Opened PositionStore::open()
{
    // Every call starts from empty memory, so a failed or partial read never mixes with earlier
    // state.
    entries_.clear();
    changed_.clear();
    lastId_.clear();
    textId_.clear();
    textBlocks_.clear();
    textBlockPages_.clear();
    textHeadings_.clear();
    usable_ = true;
    bool setAside = false;
    bool loaded = false;

    QJsonObject positions;
    // The two files are handled independently: a damaged positions file does not stop the text
    // from loading, and the reverse.
    switch (readObject(positionsFile(), positions, validPositions)) {
    case Read::Damaged:
        // When the damaged file cannot be moved aside, usable_ is false and flush() writes
        // nothing, so the file is never overwritten.
        if (!MoveFileAside(positionsFile()))
            usable_ = false;
        setAside = true;
        break;
    case Read::Good:
        loaded = true;
        entries_ = entriesOf(positions);
        lastId_ = positions.value(QLatin1String("last")).toString();
        break;
    case Read::Absent:
        break;
    }

    QJsonObject text;
    switch (readObject(textFile(), text, validText)) {
    case Read::Damaged:
        if (!MoveFileAside(textFile()))
            usable_ = false;
        setAside = true;
        break;
    case Read::Good:
        loaded = true;
        textId_ = text.value(QLatin1String("id")).toString();
        // A missing pages field reads as 0.
        textPages_ = text.value(QLatin1String("pages")).toInt();
        for (const QJsonValue& v : text.value(QLatin1String("blocks")).toArray()) {
            textBlocks_.append(v.toObject().value(QLatin1String("text")).toString());
            textBlockPages_.append(v.toObject().value(QLatin1String("page")).toInt());
            textHeadings_.append(v.toObject().value(QLatin1String("heading")).toInt());
        }
        break;
    case Read::Absent:
        break;
    }
    // The order sets precedence. For example, good positions with a damaged, moved text give
    // SetAside, not Loaded.
    if (!usable_)
        return Opened::Unusable;
    if (setAside)
        return Opened::SetAside;
    return loaded ? Opened::Loaded : Opened::Fresh;
}

std::optional<StoredPosition> PositionStore::find(const QString& id) const
{
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const StoredPosition& e) { return e.id == id; });
    // An empty id is never found, even if an entry with an empty id exists.
    if (id.isEmpty() || it == entries_.end())
        return std::nullopt;
    return *it;
}

bool PositionStore::lastText(Document& into, StoredPosition& position) const
{
    if (textId_.isEmpty() || textBlocks_.isEmpty())
        return false;
    into.reset(textId_);
    for (qsizetype i = 0; i < textBlocks_.size(); ++i)
        into.addBlock(textBlocks_.at(i), textBlockPages_.at(i), textHeadings_.at(i));
    into.setPageCount(textPages_);
    // addBlock leaves out empty texts, so a stored text whose blocks are all empty gives no
    // document.
    if (into.isEmpty())
        return false;
    // With no stored position the text starts at a default-constructed position on page 1.
    position = find(textId_).value_or(StoredPosition{textId_, {}, 1});
    return true;
}

void PositionStore::remember(const QString& id, ReadingPosition position, int page, int paragraph)
{
    if (id.isEmpty())
        return;
    // A new scan evicts every other scan's entry, so at most one scan is kept. For example,
    // remembering scan:2 removes scan:1 and any older entry of scan:2.
    std::erase_if(entries_, [&](const StoredPosition& e) { return e.id == id || (isScan(id) && isScan(e.id)); });
    entries_.insert(entries_.begin(), StoredPosition{id, position, page, paragraph});
    if (static_cast<int>(entries_.size()) > kMaxDocuments)
        entries_.resize(kMaxDocuments);
    lastId_ = id;
    // The id moves to the end of the list and appears once. mergePositions later lets these ids
    // override the disk copy.
    changed_.removeAll(id);
    changed_.append(id);
    // Nothing is written here; writeIfDue or flush writes it later.
    positionsDirty_ = true;
}

void PositionStore::rememberText(const Document& document)
{
    if (document.isEmpty() || document.id().isEmpty())
        return;
    // A document only grows: the same identity, block count and page count is the same text.
    if (document.id() == textId_ && document.blockCount() == textBlocks_.size() && document.pageCount() == textPages_)
        return;
    textId_ = document.id();
    textPages_ = document.pageCount();
    // texts(), pages() and the heading loop give three lists indexed alike, one entry per block,
    // running heads included.
    textBlocks_ = document.texts();
    textBlockPages_ = document.pages();
    textHeadings_.clear();
    for (int i = 0; i < document.blockCount(); ++i)
        textHeadings_.append(document.block(i).heading);
    textDirty_ = true;
}

qint64 PositionStore::msUntilWrite() const
{
    const qint64 since = now() - lastWrite_;
    // For example, with the last write at 5000 and now at 5300, 700 ms remain. Before the first
    // write no wait applies.
    return wroteOnce_ && since < kWriteGapMs ? kWriteGapMs - since : 0;
}

qint64 PositionStore::writeIfDue()
{
    // Nothing dirty means nothing to wait for, so 0 is returned even inside the gap.
    if (!positionsDirty_ && !textDirty_)
        return 0;
    const qint64 since = now() - lastWrite_;
    if (wroteOnce_ && since < kWriteGapMs)
        return kWriteGapMs - since;
    flush();
    return 0;
}

bool PositionStore::flush()
{
    // With nothing to do, the result of the previous write is reported again.
    if (!usable_ || (!positionsDirty_ && !textDirty_))
        return !writeFailed_;
    // The time is taken before the attempt, so a failed write still waits a full gap in writeIfDue
    // before it is retried.
    wroteOnce_ = true;
    lastWrite_ = now();
    if (!QDir().mkpath(folder_)) {
        writeFailed_ = true;
        return false;
    }
    // Another program writing now ends within milliseconds; one that died holding the lock
    // left a stale lock, which QLockFile takes over.
    QLockFile lock(lockFile());
    // tryLock waits up to kLockWaitMs. On timeout the dirty flags stay set, so the next write
    // retries.
    if (!lock.tryLock(kLockWaitMs)) {
        writeFailed_ = true;
        return false;
    }
    bool ok = true;
    if (textDirty_)
        ok = writeText() && ok;
    if (positionsDirty_)
        ok = mergePositions() && writePositions() && ok;
    writeFailed_ = !ok;
    return ok;
}

// What is on disk now may hold places another program remembered since this one read the
// file: they are taken over, except those this one changed since its last write. The entries
// changed here come first, then the file's, then those only this one still knows; one scan.
bool PositionStore::mergePositions()
{
    QJsonObject disk;
    std::vector<StoredPosition> theirs;
    switch (readObject(positionsFile(), disk, validPositions)) {
    case Read::Damaged:
        if (!MoveFileAside(positionsFile()))
            return false;  // never written over
        break;
    case Read::Good:
        theirs = entriesOf(disk);
        break;
    case Read::Absent:
        break;
    }
    // Order decides who wins, because the first entry with an id is kept. For example, local [A
    // changed, B] and disk [B', C] give candidates [A, B', C, A, B] and merged [A, B', C].
    std::vector<StoredPosition> candidates;
    for (const StoredPosition& e : entries_)
        if (changed_.contains(e.id))
            candidates.push_back(e);
    candidates.insert(candidates.end(), theirs.begin(), theirs.end());
    // Local entries come last, so the ones the other program dropped still survive when there is
    // room.
    candidates.insert(candidates.end(), entries_.begin(), entries_.end());
    std::vector<StoredPosition> merged;
    bool scan = false;
    for (const StoredPosition& e : candidates) {
        if (static_cast<int>(merged.size()) >= kMaxDocuments)
            break;
        // Only the first scan in candidate order is kept, which matches the one-scan rule in
        // remember().
        if ((isScan(e.id) && scan) ||
            std::any_of(merged.begin(), merged.end(), [&](const StoredPosition& m) { return m.id == e.id; }))
            continue;
        scan = scan || isScan(e.id);
        merged.push_back(e);
    }
    entries_ = std::move(merged);
    return true;
}

bool PositionStore::writePositions()
{
    QJsonArray documents;
    for (const StoredPosition& e : entries_)
        documents.append(QJsonObject{{QStringLiteral("id"), e.id},
                                     {QStringLiteral("block"), e.position.block},
                                     {QStringLiteral("sentence"), e.position.sentence},
                                     {QStringLiteral("page"), e.page},
                                     {QStringLiteral("paragraph"), e.paragraph}});
    // The last read id is always this program's own, whatever the disk held.
    const bool ok = writeJson(positionsFile(), QJsonObject{{QStringLiteral("last"), lastId_},
                                                           {QStringLiteral("documents"), documents}});
    if (ok) {
        positionsDirty_ = false;
        // changed_ is cleared only on success, so after a failed write the local changes still
        // take precedence at the next merge.
        changed_.clear();
    }
    return ok;
}

bool PositionStore::writeText()
{
    QJsonArray blocks;
    for (qsizetype i = 0; i < textBlocks_.size(); ++i) {
        QJsonObject block{{QStringLiteral("page"), textBlockPages_.at(i)}, {QStringLiteral("text"), textBlocks_.at(i)}};
        // A heading of 0 is left out, and validText and open() read a missing heading as 0.
        if (textHeadings_.at(i) != 0)
            block.insert(QStringLiteral("heading"), textHeadings_.at(i));
        blocks.append(block);
    }
    const bool ok = writeJson(textFile(), QJsonObject{{QStringLiteral("id"), textId_},
                                                      {QStringLiteral("pages"), textPages_},
                                                      {QStringLiteral("blocks"), blocks}});
    // textDirty_ stays set on failure, so the next flush writes the text again.
    if (ok)
        textDirty_ = false;
    return ok;
}
