// The program never strands the user: a damaged settings file, a scanner that moved or is
// gone, a refused recognition start and a window closed while the scanner opens.
#include "app_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

namespace {

const QString kReset = "Die Einstellungen waren beschädigt und wurden zurückgesetzt. Bitte wählen Sie den Scanner "
                       "mit STRG + A neu aus.";
const QString kNotSaved = "Die Einstellungen konnten nicht gespeichert werden.";
const QString kGone = "Der zuletzt gewählte Scanner wurde nicht gefunden. Bitte schalten Sie ihn ein oder wählen "
                      "Sie mit STRG + A einen anderen.";
const QString kNoChoice = "Es wurde kein Scanner ausgewählt, drücken Sie STRG + A um einen Scanner auszuwählen.";
const QString kScanning = "Es wird gescannt, bitte haben Sie etwas Geduld.";
const QString kJobFailed = "OCR Fehler: Text Erkennungsfehler, Abbruch!";

QString settingsPath()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox").fileName();
}

void writeSettings(const QByteArray& content)
{
    QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QString chosen(const QString& name) { return QString("Der Scanner, %1, wird jetzt verwendet.").arg(name); }

// Counts message boxes and dismisses them, so that a failure shown only in a box shows.
class BoxWatch {
public:
    explicit BoxWatch(QObject* context) : timer_(new QTimer(context))
    {
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts_ << box->text();
                box->reject();
            }
        });
        timer_->start(20);
    }
    ~BoxWatch() { delete timer_; }
    const QStringList& texts() const { return texts_; }

private:
    QTimer* timer_;
    QStringList texts_;
};

}  // namespace

TEST_F(AppTest, ADamagedSettingsFileIsResetAndTheUserToldAfterTheWelcome)
{
    const QByteArray damaged = "[General\nScannerIndex=0\n";
    writeSettings(damaged);
    QFile::remove(settingsPath() + ".bak");
    start(Engine::Fake);
    EXPECT_EQ(log(), QStringList({kWelcome1, kWelcome2, kReset}));
    QFile backup(settingsPath() + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), damaged);
    backup.remove();

    // The choice made now is kept, and the next scan uses it.
    clearLog();
    answerPrompt("0");
    press(Qt::Key_A);
    EXPECT_EQ(log().last(), chosen("Fake Scanner"));
    EXPECT_EQ(stored("ScannerIndex").toInt(), 0);
    fake().setJob(0, 20);
    clearLog();
    press(Qt::Key_N);
    EXPECT_EQ(log().value(0), kScanning);
    EXPECT_EQ(fake().calls("Scan_ScanToImg"), 1);
}

// The voice's settings are read only from a repaired file: what a damaged file still seems to
// hold is never used, whether the file is moved aside or cannot be.
TEST_F(AppTest, ADamagedSettingsFilesValuesAreNeverUsed)
{
    const QByteArray damaged = "[Speech]\nRate=250\nVoice=de+f2\nkaputt\n";
    for (const bool movable : {true, false}) {
        SCOPED_TRACE(movable ? "moved aside" : "cannot be moved");
        writeSettings(damaged);
        QFile::remove(settingsPath() + ".bak");
        // Every backup name taken (a refusing folder would not refuse root): it stays in place.
        QStringList backups;
        for (int n = 1; !movable && n <= 10000; ++n)
            backups << settingsPath() + (n == 1 ? QString(".bak") : QString(".bak.%1").arg(n));
        for (const QString& backup : backups)
            ASSERT_TRUE(QFile(backup).open(QIODevice::WriteOnly));
        start(Engine::Fake);
        EXPECT_EQ(log().value(2), movable ? kReset : kSettingsNotSaved);
        EXPECT_EQ(window->voice()->Rate(), 100);
        EXPECT_TRUE(window->voice()->Voice().isEmpty()) << window->voice()->Voice().toStdString();
        destroyWindow();
        for (const QString& backup : backups)
            QFile::remove(backup);
        QFile::remove(settingsPath() + ".bak");
    }
}

TEST_F(AppTest, AScannerNumberThatIsNotANumberMeansNoChoiceAndNoBox)
{
    start(Engine::Fake);
    BoxWatch boxes(window.get());
    for (const char* value : {"abc", "1x", "99999999999"}) {
        SCOPED_TRACE(value);
        storeScannerIndex(value);
        clearLog();
        press(Qt::Key_N);
        EXPECT_EQ(log(), QStringList({kNoChoice}));
        clearLog();
        answerPrompt("", false);
        press(Qt::Key_A);
        EXPECT_FALSE(log().join('\n').contains("Der zuletzt verwendete Scanner"));
    }
    EXPECT_EQ(boxes.texts(), QStringList());
}

TEST_F(AppTest, ASettingsWriteThatFailsIsAnnouncedInsteadOfTheChoice)
{
    start(Engine::Fake);
    // The settings folder's place is taken by a file: nothing can be written.
    const QString folder = QFileInfo(settingsPath()).absolutePath();
    QDir(folder).removeRecursively();
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    BoxWatch boxes(window.get());
    clearLog();
    answerPrompt("0");
    press(Qt::Key_A);
    QFile::remove(folder);
    EXPECT_EQ(log().last(), kNotSaved);
    EXPECT_FALSE(log().contains(chosen("Fake Scanner")));
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_FALSE(window->inputStopped());
}

TEST_F(AppTest, ScannerSelectionFindsAScannerSwitchedOnAfterStartUp)
{
    fake().setScanners(u"A");
    start(Engine::Fake);
    fake().setScanners(u"A,B");  // switched on now
    clearLog();
    answerPrompt("1");
    press(Qt::Key_A);
    EXPECT_TRUE(log().contains("Scanner Nummer 1, B")) << log().join('\n').toStdString();
    EXPECT_EQ(log().last(), chosen("B"));
}

// The scanner is chosen, the program restarted with the devices as given, and Ctrl+N run.
TEST_F(AppTest, TheScanUsesTheChosenDeviceWhereverItNowStands)
{
    struct Case {
        const char* what;
        const char16_t* names;  // present at the restart
        const char16_t* ids;
        const char16_t* later;  // switched on after the restart (null: nothing)
        int scanned;            // index scanned, -1: nothing scanned
    };
    const Case cases[] = {
        {"same place", u"A,B", u"usb:a,usb:b", nullptr, 1},
        {"order changed", u"B,A", u"usb:b,usb:a", nullptr, 0},
        {"another device came first", u"C,A,B", u"usb:c,usb:a,usb:b", nullptr, 2},
        {"gone", u"A", u"usb:a", nullptr, -1},
        {"switched on after start-up", u"A", u"usb:a", u"A,B", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake().reset();
        fake().setScanners(u"A,B");
        fake().setDeviceIds(u"usb:a,usb:b");
        start(Engine::Fake);
        answerPrompt("1");
        press(Qt::Key_A);
        ASSERT_EQ(stored("ScannerDevice").toString(), "usb:b");
        destroyWindow();

        fake().setScanners(c.names);
        fake().setDeviceIds(c.ids);
        fake().setJob(0, 20);
        start(Engine::Fake);
        if (c.later) {
            fake().setScanners(c.later);
            fake().setDeviceIds(u"usb:a,usb:b");
        }
        clearLog();
        press(Qt::Key_N);
        if (c.scanned < 0) {
            EXPECT_EQ(log(), QStringList({kScanning, kGone}));
            EXPECT_EQ(fake().calls("Scan_ScanToImg"), 0);
        } else {
            EXPECT_EQ(fake().lastScanner(), c.scanned);
            EXPECT_FALSE(log().contains(kGone));
        }
        destroyWindow();
    }
}

TEST_F(AppTest, AChoiceStoredWithoutADeviceIdStillScansByPosition)
{
    fake().setScanners(u"A,B");
    fake().setJob(0, 20);
    start(Engine::Fake);
    storeScannerIndex("1");
    press(Qt::Key_N);
    EXPECT_EQ(fake().lastScanner(), 1);
}

TEST_F(AppTest, ARefusedRecognitionStartEndsInTheJobFailureSentence)
{
    start(Engine::Fake);
    scanBlocks({u"Erste Seite", u"noch ein Block"});  // a page whose job succeeded
    fake().force("Img_OCR/1", NSOCR_ERROR_PAGE_TOO_LARGE);
    press(Qt::Key_N);
    EXPECT_EQ(log().last(), kJobFailed);
    EXPECT_TRUE(window->session().textBuffer().isEmpty()) << "the previous page's blocks are not read again";
    EXPECT_FALSE(window->readingMode());
    EXPECT_FALSE(window->inputStopped());
}

TEST_F(AppTest, ClosingWhileTheScannerOpensScansNothing)
{
    start(Engine::Fake);
    storeScannerIndex("0");
    fake().setOpenTime(1500);
    // Close while the open call is under way (it begins once the sentence has been spoken).
    when([this] { return log().contains(kScanning); },
         [this] { QTimer::singleShot(300, window.get(), [this] { window->close(); }); });
    press(Qt::Key_N);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(fake().calls("Scan_ScanToImg"), 0);
}
