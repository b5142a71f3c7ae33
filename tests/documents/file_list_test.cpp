// The file listing of the spoken file selection, without the window.
#include "file_list.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// A fixed clock, so the listing order and the date wording never depend on when the test runs;
// every time set below is relative to it.
const QDateTime kNow(QDate(2025, 3, 14), QTime(15, 30));

// Writes one byte and then sets the modification time; an ASSERT_TRUE here returns only from this
// helper, so the calling test goes on after a failed step.
void touch(const QString& path, const QDateTime& modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
    ASSERT_TRUE(f.flush());  // a write flushed at close would set the time again
    // Set last, after the flush, so the time given here is the one the listing sees.
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Keeps only each listed file's name, in order, so results compare as plain string lists.
QStringList names(const QList<DocumentFile>& files)
{
    QStringList out;
    for (const DocumentFile& f : files)
        out << f.name;
    return out;
}

}  // namespace

TEST(FileList, ReadableKindsAreKnownByTheirEnding)
{
    // Upper-case endings must match, while an ending alone, an extra suffix such as .part, or an
    // empty name must not.
    const struct {
        const char* name;
        bool readable;
    } cases[] = {
        {"brief.pdf", true}, {"BRIEF.PDF", true}, {"foto.jpg", true}, {"foto.JPEG", true},
        {"scan.tif", true}, {"scan.tiff", true}, {"seite.png", true}, {"seite.pnm", true},
        {"seite.pgm", true}, {"seite.ppm", true}, {"seite.pbm", true}, {"bild.webp", true},
        {"buch.epub", true}, {"brief.docx", true}, {"BRIEF.DOCX", true}, {"satzung.odt", true},
        {"alt.rtf", true}, {"seite.html", true}, {"seite.htm", true}, {"notiz.txt", true},
        {"brief.pdf.part", false}, {"pdf", false}, {"brief.doc", false}, {"tabelle.xlsx", false},
        {"archiv.zip", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsReadableDocumentName(c.name), c.readable) << c.name;
}

// Newest first across both folders; other kinds, hidden files and subfolders are left out.
TEST(FileList, NewestFirstFromBothFoldersOnlyReadableFiles)
{
    const QString docs = testenv::makeDir("list-docs");
    const QString downloads = testenv::makeDir("list-downloads");
    QDir(docs).mkpath("Unterordner");
    touch(docs + "/alt.pdf", kNow.addDays(-30));
    touch(docs + "/mittel.png", kNow.addDays(-2));
    touch(docs + "/tabelle.xlsx", kNow);
    touch(docs + "/.versteckt.pdf", kNow);
    touch(docs + "/Unterordner/tief.pdf", kNow);
    touch(downloads + "/neu.jpg", kNow.addSecs(-60));
    touch(downloads + "/gestern.tiff", kNow.addDays(-1));

    // neu.jpg (one minute before kNow) precedes gestern.tiff (one day), mittel.png (two days) and
    // alt.pdf (thirty days), mixing both folders; tabelle.xlsx, the hidden file and the
    // subfolder's file are left out although they are newest.
    EXPECT_EQ(names(ListDocumentFiles({docs, downloads})),
              QStringList({"neu.jpg", "gestern.tiff", "mittel.png", "alt.pdf"}));
    // The same folder twice (documents folder = downloads folder) lists each file once.
    EXPECT_EQ(names(ListDocumentFiles({docs, docs})), QStringList({"mittel.png", "alt.pdf"}));
    // An empty folder, an empty path and a missing folder together give an empty list rather than
    // an error.
    EXPECT_TRUE(ListDocumentFiles({testenv::makeDir("list-empty"), QString(), docs + "/fehlt"}).isEmpty());
}

TEST(FileList, AtMostTwentyTheNewest)
{
    const QString docs = testenv::makeDir("list-many");
    // Index i is i minutes older than kNow and zero-padded to two digits, so seite-00 is newest
    // and only indices 0 to 19 are kept.
    for (int i = 0; i < 25; ++i)
        touch(docs + QStringLiteral("/seite-%1.png").arg(i, 2, 10, QLatin1Char('0')), kNow.addSecs(-i * 60));
    const QStringList listed = names(ListDocumentFiles({docs}));
    ASSERT_EQ(listed.size(), 20);
    EXPECT_EQ(listed.first(), "seite-00.png");
    EXPECT_EQ(listed.last(), "seite-19.png");
}

// Only the day counts: midnight of kNow's day still gives a time, while 23:59 the day before gives
// the full date.
TEST(FileList, TodaysFilesAreNamedWithTheirTimeOthersWithTheirDate)
{
    const struct {
        QDateTime modified;
        const char* expected;
    } cases[] = {
        {QDateTime(kNow.date(), QTime(9, 5)), "Datei Nummer 3, rechnung.pdf, vom 9:05 Uhr"},
        {QDateTime(kNow.date(), QTime(0, 0)), "Datei Nummer 3, rechnung.pdf, vom 0:00 Uhr"},
        {QDateTime(kNow.date().addDays(-1), QTime(23, 59)), "Datei Nummer 3, rechnung.pdf, vom 13. März 2025"},
        {QDateTime(QDate(2024, 12, 1), QTime(12, 0)), "Datei Nummer 3, rechnung.pdf, vom 1. Dezember 2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileAnnouncement(3, {"/x/rechnung.pdf", "rechnung.pdf", c.modified}, kNow), QString::fromUtf8(c.expected));
}
