// The position store: positions and the last text across a restart, writes at most once a
// second, damaged files moved aside (never deleted), and the limit of 200 documents.
#include "PositionStore.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <gtest/gtest.h>

namespace {

// Fixture for every store test: its folder is the name testenv::makeDir returns with "/pagevox"
// appended, and the store's clock is driven by hand through `ms`.
struct StoreTest : ::testing::Test {
    QString folder = testenv::makeDir(QStringLiteral("positions")) + QStringLiteral("/pagevox");
    // Fake time in milliseconds; tests add to it to step past the once-a-second write limit.
    qint64 ms = 5000;
    // The lambda reads `ms` through `this` on each call, so raising `ms` later changes what every
    // store made with this clock sees; the fixture must outlive those stores, which holds because
    // each store is a local of the test body.
    PositionStore::Clock clock() { return [this] { return ms; }; }

    // Parent folders are made first so a damaged file can be placed before any store has made its
    // folder. The fatal ASSERT_TRUE inside this void helper returns only from the helper, not from
    // the calling test.
    static void writeFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A missing or unreadable file yields an empty array, so comparisons against expected contents
    // fail instead of throwing.
    static QByteArray readFile(const QString& name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The inner scope ends `state` before `unset` is made, so the two settings of XDG_STATE_HOME never
// overlap.
TEST_F(StoreTest, DefaultFolderFollowsXdgStateHome)
{
    {
        testenv::ScopedEnv state("XDG_STATE_HOME", QStringLiteral("/somewhere/state"));
        EXPECT_EQ(PositionStore::DefaultFolder(), QStringLiteral("/somewhere/state/pagevox"));
    }
    // With the variable given as an empty QString, the folder falls back to the home folder's
    // .local/state, still ending in pagevox.
    testenv::ScopedEnv unset("XDG_STATE_HOME", QString());
    EXPECT_EQ(PositionStore::DefaultFolder(), QDir::homePath() + QStringLiteral("/.local/state/pagevox"));
}

// One store writes, a second on the same folder reads: open reports Fresh when nothing was there,
// Loaded once the files exist.
TEST_F(StoreTest, PositionAndTextOutliveARestart)
{
    Document document;
    document.reset(QStringLiteral("sha256:abc"));
    document.addBlock(QStringLiteral("Erster Block. Zweiter Satz."), 1);
    document.addBlock(QStringLiteral("Auf Seite zwei."), 2);
    document.setPageCount(3);
    {
        // The inner scope ends this store before `again` is made on the same folder.
        PositionStore store(folder, clock());
        EXPECT_EQ(store.open(), PositionStore::Opened::Fresh);
        store.rememberText(document);
        store.remember(document.id(), {0, 1}, 1);
        // 0 means the write happened now: the first write is never delayed.
        EXPECT_EQ(store.writeIfDue(), 0);
        EXPECT_FALSE(store.writeFailed());
    }
    PositionStore again(folder, clock());
    EXPECT_EQ(again.open(), PositionStore::Opened::Loaded);
    const auto found = again.find(QStringLiteral("sha256:abc"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->position, (ReadingPosition{0, 1}));
    Document restored;
    StoredPosition where;
    // lastText fills `restored` and `where` through its reference arguments and returns false when
    // there is no text to restore.
    ASSERT_TRUE(again.lastText(restored, where));
    EXPECT_EQ(restored.id(), QStringLiteral("sha256:abc"));
    EXPECT_EQ(restored.texts(), document.texts());
    EXPECT_EQ(restored.pages(), document.pages());
    EXPECT_EQ(restored.pageCount(), 3);
    EXPECT_EQ(where.position, (ReadingPosition{0, 1}));
}

// Files written before headings were kept: blocks without the field are text.
TEST_F(StoreTest, HeadingsAreKeptWithTheTextAndOldFilesStillRead)
{
    // The third argument to addBlock is a heading level; a block given without one reads back as
    // 0, hence {1, 0, 3}.
    Document document;
    document.reset(QStringLiteral("sha256:abc"));
    document.addBlock(QStringLiteral("Erstes Kapitel"), 1, 1);
    document.addBlock(QStringLiteral("Text des Kapitels."), 1);
    document.addBlock(QStringLiteral("Ein Abschnitt"), 2, 3);
    {
        PositionStore store(folder, clock());
        store.open();
        store.rememberText(document);
        ASSERT_TRUE(store.flush());
    }
    PositionStore again(folder, clock());
    ASSERT_EQ(again.open(), PositionStore::Opened::Loaded);
    Document restored;
    StoredPosition where;
    ASSERT_TRUE(again.lastText(restored, where));
    EXPECT_EQ(restored.headings(), QVector<int>({1, 0, 3}));

    // A text file without "heading" or "pages" fields must still load, its block taking heading
    // level 0.
    writeFile(again.textFile(), "{\"id\": \"alt\", \"blocks\": [{\"page\": 1, \"text\": \"Alter Text.\"}]}");
    PositionStore old(folder, clock());
    ASSERT_EQ(old.open(), PositionStore::Opened::Loaded);
    ASSERT_TRUE(old.lastText(restored, where));
    EXPECT_EQ(restored.texts(), QStringList{QStringLiteral("Alter Text.")});
    EXPECT_EQ(restored.headings(), QVector<int>{0});
}

// Two programs on one folder: each write takes the lock and keeps what the other wrote since
// it read the file; a place changed by both is the last writer's.
TEST_F(StoreTest, TwoProgramsKeepEachOthersPlaces)
{
    // Trace: `first` writes brief and scan:alt; `second` writes bericht and scan:neu and keeps
    // brief; `first` rewrites bericht as {9, 2} on page 4; `second` adds handbuch. Only the newer
    // scan survives, so four ids remain: brief, bericht, handbuch, scan:neu.
    PositionStore first(folder, clock()), second(folder, clock());
    first.open();
    second.open();
    first.remember(QStringLiteral("brief"), {4, 1}, 2, 0);
    first.remember(QStringLiteral("scan:alt"), {1, 0}, 1);
    ASSERT_TRUE(first.flush());
    second.remember(QStringLiteral("bericht"), {7, 0}, 3, 1);
    second.remember(QStringLiteral("scan:neu"), {2, 0}, 1);
    ASSERT_TRUE(second.flush());
    first.remember(QStringLiteral("bericht"), {9, 2}, 4, 0);
    ASSERT_TRUE(first.flush());
    second.remember(QStringLiteral("handbuch"), {1, 0}, 1, 0);
    ASSERT_TRUE(second.flush());

    PositionStore after(folder, clock());
    ASSERT_EQ(after.open(), PositionStore::Opened::Loaded);
    ASSERT_TRUE(after.find(QStringLiteral("brief")).has_value());
    EXPECT_EQ(after.find(QStringLiteral("brief"))->position, (ReadingPosition{4, 1}));
    ASSERT_TRUE(after.find(QStringLiteral("bericht")).has_value());
    EXPECT_EQ(after.find(QStringLiteral("bericht"))->position, (ReadingPosition{9, 2}));
    EXPECT_EQ(after.find(QStringLiteral("bericht"))->page, 4);
    EXPECT_TRUE(after.find(QStringLiteral("handbuch")).has_value());
    EXPECT_FALSE(after.find(QStringLiteral("scan:alt")).has_value());  // one scan: the newer
    EXPECT_TRUE(after.find(QStringLiteral("scan:neu")).has_value());
    EXPECT_TRUE(second.find(QStringLiteral("brief")).has_value()) << "the merge is the writer's store too";
    // Exactly four "id" keys shows the merges left no duplicate entries in the file.
    EXPECT_EQ(QString::fromUtf8(readFile(after.positionsFile())).count(QStringLiteral("\"id\"")), 4);

    // While the other program holds the lock nothing is written; the place waits for the next write.
    QLockFile other(first.lockFile());
    // tryLock(0) takes the store's lock file without waiting, standing in for another program
    // holding it.
    ASSERT_TRUE(other.tryLock(0));
    first.remember(QStringLiteral("brief"), {5, 0}, 2, 1);
    EXPECT_FALSE(first.flush());
    EXPECT_TRUE(first.writeFailed());
    other.unlock();
    // After unlock the waiting place is written, and handbuch, written by `second`, is still kept
    // by the merge.
    EXPECT_TRUE(first.flush());
    PositionStore last(folder, clock());
    last.open();
    EXPECT_EQ(last.find(QStringLiteral("brief"))->position, (ReadingPosition{5, 0}));
    EXPECT_TRUE(last.find(QStringLiteral("handbuch")).has_value());
}

// Trace at ms 5000: the first write is at once (0). At 5300 the change waits and writeIfDue
// returns 700, the milliseconds until a second has passed, while the file still holds block 1. At
// 6000 it writes (0).
TEST_F(StoreTest, WritesAtMostOnceASecond)
{
    PositionStore store(folder, clock());
    store.open();
    store.remember(QStringLiteral("a"), {1, 0}, 1);
    EXPECT_EQ(store.writeIfDue(), 0);  // the first write is at once
    ms += 300;
    store.remember(QStringLiteral("a"), {2, 0}, 1);
    EXPECT_EQ(store.writeIfDue(), 700);
    EXPECT_TRUE(readFile(store.positionsFile()).contains("\"block\":1"));
    ms += 700;
    EXPECT_EQ(store.writeIfDue(), 0);
    EXPECT_TRUE(readFile(store.positionsFile()).contains("\"block\":2"));
    EXPECT_EQ(store.writeIfDue(), 0);  // nothing changed: nothing waits
}

// Trace: doc0 to doc204 are remembered in order, doc10 again becomes the newest, and only scan:2
// of the two scans is kept. That makes 206 entries, so the six oldest, doc0 to doc5, are dropped
// and 200 remain.
TEST_F(StoreTest, KeepsTheTwoHundredMostRecentAndOneScan)
{
    PositionStore store(folder, clock());
    store.open();
    for (int i = 0; i < 205; ++i)
        store.remember(QStringLiteral("doc%1").arg(i), {i, 0}, 1);
    store.remember(QStringLiteral("doc10"), {99, 0}, 1);  // read again: the most recent now
    store.remember(QStringLiteral("scan:1"), {1, 0}, 1);
    store.remember(QStringLiteral("scan:2"), {2, 0}, 1);
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.find(QStringLiteral("doc5")).has_value());
    EXPECT_EQ(QString::fromUtf8(readFile(store.positionsFile())).count(QStringLiteral("\"id\"")), 200);

    PositionStore again(folder, clock());
    again.open();
    EXPECT_FALSE(again.find(QStringLiteral("doc4")).has_value());
    EXPECT_FALSE(again.find(QStringLiteral("doc5")).has_value());  // pushed out by the scan
    EXPECT_TRUE(again.find(QStringLiteral("doc6")).has_value());
    EXPECT_EQ(again.find(QStringLiteral("doc10"))->position.block, 99);
    EXPECT_TRUE(again.find(QStringLiteral("doc204")).has_value());
    EXPECT_FALSE(again.find(QStringLiteral("scan:1")).has_value());
    EXPECT_TRUE(again.find(QStringLiteral("scan:2")).has_value());
}

TEST_F(StoreTest, DamagedFilesAreSetAsideNeverDeleted)
{
    struct Case {
        const char* name;
        QByteArray positions;
        QByteArray text;
    };
    // Each case damages one file only, the text file when `positions` is empty. The "binary" entry
    // gives an explicit size so its leading zero byte is kept; QByteArray built from a bare char
    // pointer stops at the first zero.
    const Case cases[] = {
        {"not json", "{\"documents\": [", QByteArray()},
        {"wrong shape", "[1, 2, 3]", QByteArray()},
        {"entry without id", "{\"documents\": [{\"block\": 1, \"sentence\": 0}]}", QByteArray()},
        {"text not text", QByteArray(), "{\"id\": \"x\", \"blocks\": [{\"page\": 1, \"text\": 5}]}"},
        {"binary", QByteArray("\x00\xff\xfe garbage", 12), QByteArray()},
        // Sizes no text has: every page up to them would be made a list.
        {"absurd page count", QByteArray(), "{\"id\": \"x\", \"pages\": 2147483647, \"blocks\": [{\"page\": 1, \"text\": \"a\"}]}"},
        {"absurd block page", QByteArray(), "{\"id\": \"x\", \"pages\": 1, \"blocks\": [{\"page\": 1e15, \"text\": \"a\"}]}"},
        {"negative page", QByteArray(), "{\"id\": \"x\", \"pages\": -3, \"blocks\": [{\"page\": 1, \"text\": \"a\"}]}"},
        {"heading level", QByteArray(), "{\"id\": \"x\", \"blocks\": [{\"page\": 1, \"text\": \"a\", \"heading\": 70000}]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is removed for each case so no case sees files left by the one before.
        QDir(folder).removeRecursively();
        PositionStore store(folder, clock());
        const QString damaged = c.positions.isEmpty() ? store.textFile() : store.positionsFile();
        const QByteArray bytes = c.positions.isEmpty() ? c.text : c.positions;
        writeFile(damaged, bytes);
        // An existing .bak must survive untouched, so the damaged bytes are expected in .bak.2.
        writeFile(damaged + QStringLiteral(".bak"), "an older backup");
        EXPECT_EQ(store.open(), PositionStore::Opened::SetAside);
        EXPECT_FALSE(QFileInfo::exists(damaged));
        EXPECT_EQ(readFile(damaged + QStringLiteral(".bak")), QByteArray("an older backup"));
        EXPECT_EQ(readFile(damaged + QStringLiteral(".bak.2")), bytes);
        // The store works on, empty.
        store.remember(QStringLiteral("a"), {3, 0}, 1);
        EXPECT_TRUE(store.flush());
        PositionStore again(folder, clock());
        EXPECT_EQ(again.open(), PositionStore::Opened::Loaded);
        EXPECT_EQ(again.find(QStringLiteral("a"))->position.block, 3);
    }
}

// A plain file stands where the store's parent folder would be, so no folder can be made beneath
// it. open still reports Fresh; only flush fails, and writeFailed records it.
TEST_F(StoreTest, AFolderThatCannotBeWrittenIsReportedNotFatal)
{
    const QString blocked = testenv::makeDir(QStringLiteral("blocked")) + QStringLiteral("/file");
    writeFile(blocked, "a file where the folder should be");
    PositionStore store(blocked + QStringLiteral("/pagevox"), clock());
    EXPECT_EQ(store.open(), PositionStore::Opened::Fresh);
    store.remember(QStringLiteral("a"), {1, 0}, 1);
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(store.writeFailed());
}

}  // namespace
