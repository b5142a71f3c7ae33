// Where reading stopped, kept across restarts in $XDG_STATE_HOME/pagevox/ (default
// ~/.local/state/pagevox/): for each of the 200 documents read last (by identity) and for
// the last scan, the position; and the last text read itself, so that it can be read on
// after a restart. Files are written whole under a temporary name and renamed (QSaveFile),
// at most once a second. A file that cannot be read or parsed, or that holds sizes no text
// has, is moved aside (.bak, .bak.2, ...), never deleted, and the store starts empty.
// Two programs may share the folder: each write takes a lock file and merges the positions
// the other wrote meanwhile, so that neither loses the other's places.
#pragma once

#include "Document.h"
#include "Reader.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct StoredPosition {
    QString id;
    ReadingPosition position;
    int page = 0;
    int paragraph = -1;  // the block's place among the text blocks of its page; -1: not known
};

class PositionStore {
public:
    using Clock = std::function<qint64()>;  // milliseconds, monotonic
    static constexpr int kMaxDocuments = 200;
    static constexpr qint64 kWriteGapMs = 1000;
    // A stored text of more pages than this is damage, not a document.
    static constexpr int kMaxPages = 100000;
    // How long a write waits for the other program's write to end.
    static constexpr int kLockWaitMs = 1000;

    enum class Opened {
        Fresh,      // nothing stored yet
        Loaded,
        SetAside,   // a damaged file was moved aside; the store starts empty
        Unusable,   // a damaged file could not be moved aside: nothing is written over it
    };

    explicit PositionStore(const QString& folder = DefaultFolder(), Clock clock = {});
    static QString DefaultFolder();

    Opened open();

    std::optional<StoredPosition> find(const QString& id) const;
    // The text read last and where it stopped; false when none is stored.
    bool lastText(Document& into, StoredPosition& position) const;

    // Records where reading is in the text with this identity; the text becomes the last read.
    // A scan's position replaces that of the scan before.
    void remember(const QString& id, ReadingPosition position, int page, int paragraph = -1);
    // Records the text itself as the last text read (again when it has grown).
    void rememberText(const Document& document);

    // Writes what changed when the last write is a second ago or longer; otherwise returns
    // the milliseconds until it may (0: nothing waits).
    qint64 writeIfDue();
    // The milliseconds until a write may happen (0: now).
    qint64 msUntilWrite() const;
    // Writes what changed now, under the lock, merged with what another program wrote since.
    // False when a file could not be written (or the lock not taken): it is tried again later.
    bool flush();
    bool writeFailed() const { return writeFailed_; }

    QString positionsFile() const;
    QString textFile() const;
    QString lockFile() const;

private:
    qint64 now() const;
    bool mergePositions();
    bool writePositions();
    bool writeText();

    QString folder_;
    Clock clock_;
    bool usable_ = true;
    std::vector<StoredPosition> entries_;  // most recent first
    QStringList changed_;                  // the ids remembered since the last write
    QString lastId_;
    QString textId_;
    int textPages_ = 0;
    QStringList textBlocks_;
    QVector<int> textBlockPages_;
    QVector<int> textHeadings_;
    bool positionsDirty_ = false;
    bool textDirty_ = false;
    bool wroteOnce_ = false;
    qint64 lastWrite_ = 0;
    bool writeFailed_ = false;
};
