// Ctrl+E through the real window with the engine double: what the user hears, what lands
// in the documents folder, and what is refused.
#include "app_fixture.h"

#include "Exporter.h"

#include "test_audio.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString kSaving = "Der Text wird gespeichert.";
const QString kStillSaving = "Die Speicherung läuft noch.";
const QString kNothing = "Es gibt noch keinen Text zum Speichern. Scannen Sie zuerst eine Seite mit STRG + N.";
const QList<std::u16string> kLetter = {u"Stadtwerke Nordheim GmbH", u"Sehr geehrte Frau Müller,\r\nanbei die Rechnung.",
                                       u"Mit freundlichen Grüßen"};

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Pagevox";
}

QStringList entries()
{
    return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class ExportTest : public AppTest {
protected:
    void TearDown() override
    {
        AppTest::TearDown();
        QDir(folder()).removeRecursively();
    }

    bool logged(const QString& start)
    {
        for (const QString& line : log())
            if (line.startsWith(start))
                return true;
        return false;
    }

    bool waitAudioReady() { return waitFor([this] { return logged("Die Audiodatei "); }, 60000); }
};

}  // namespace

TEST_F(ExportTest, NothingRecognisedYetIsSaidAndNothingIsWritten)
{
    start(Engine::Fake);
    clearLog();
    press(Qt::Key_E);
    EXPECT_EQ(log(), QStringList({kNothing}));
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(ExportTest, TheTextAndThenTheAudioAreAnnouncedUnderOneName)
{
    start(Engine::Fake);
    scanBlocks(kLetter);
    press(Qt::Key_E);
    press(Qt::Key_E);  // the first export is still at work
    ASSERT_TRUE(waitAudioReady()) << log().join('\n').toStdString();

    const QString name = QDate::currentDate().toString("yyyy-MM-dd");
    ASSERT_EQ(entries().size(), 2) << entries().join(", ").toStdString();
    const QString base = QFileInfo(entries().first()).completeBaseName();
    EXPECT_TRUE(base.startsWith(name) && base.endsWith(" Stadtwerke Nordheim GmbH")) << base.toStdString();
    EXPECT_EQ(entries(), QStringList({base + ".mp3", base + ".txt"}));
    EXPECT_EQ(log(), QStringList({kSaving, kStillSaving, "0 Prozent gespeichert.",
                                  QString("Der Text wurde als %1.txt gespeichert, die Audiodatei folgt.").arg(base),
                                  QString("Die Audiodatei %1.mp3 ist fertig.").arg(base)}));
    QFile text(folder() + "/" + base + ".txt");
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(text.readAll()), "Stadtwerke Nordheim GmbH\n\nSehr geehrte Frau Müller, anbei die "
                                                 "Rechnung.\n\nMit freundlichen Grüßen\n");
}

// While a text is read, the export's sentences are interjected at its sentence boundaries:
// no stream is queued behind the text (which a stop or a block choice would drop), and
// the reading goes on after them. How an interjection is heard is the voice's test.
TEST_F(ExportTest, TheOutcomesAreInterjectedIntoTheReadingNotQueuedBehindIt)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake);
    QList<std::u16string> longLetter;
    for (int i = 0; i < 8; ++i)
        longLetter << kLetter;
    scanBlocks(longLetter);
    type("0\r");
    TSpVoice* voice = window->voice();
    const TSpVoiceStatus reading = voice->Status();
    press(Qt::Key_E);
    ASSERT_TRUE(waitAudioReady()) << log().join('\n').toStdString();
    const TSpVoiceStatus after = voice->Status();
    EXPECT_EQ(after.LastStreamNumberQueued, reading.LastStreamNumberQueued) << "an export sentence was queued";
    EXPECT_TRUE(after.Reading);
    EXPECT_EQ(log().filter(" Prozent gespeichert.").size(), 0) << "progress broke into the reading";
}

TEST_F(ExportTest, RefusedUnderTheInputStop)
{
    start(Engine::Fake);
    scanBlocks(kLetter);
    fake().setScanTime(1000);
    bool refused = false;
    when([this] { return window->inputStopped(); }, [&] {
        press(Qt::Key_E);
        refused = !logged(kSaving);
    });
    press(Qt::Key_N);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(logged(kSaving));
    EXPECT_FALSE(window->exporter()->running());
}

TEST_F(ExportTest, ClosingTheWindowDuringTheExportLeavesNoHalfFile)
{
    struct Case {
        const char* label;
        bool afterText;  // close once the text has been announced as saved
        int filesLeft;
    };
    const Case cases[] = {{"at once", false, 0}, {"while the audio is made", true, 1}};
    QList<std::u16string> longLetter;
    for (int i = 0; i < 30; ++i)
        longLetter << kLetter;
    for (const Case& c : cases) {
        start(Engine::Fake);
        scanBlocks(longLetter);
        press(Qt::Key_E);
        if (c.afterText) {
            ASSERT_TRUE(waitFor([this] { return logged("Der Text wurde als "); })) << c.label;
        }
        window->close();
        QTest::qWait(300);
        const QStringList left = entries();
        EXPECT_EQ(left.size(), c.filesLeft) << c.label << ": " << left.join(", ").toStdString();
        for (const QString& file : left)
            EXPECT_TRUE(file.endsWith(".txt") && !file.startsWith('.')) << c.label << ": " << file.toStdString();
        destroyWindow();
        QDir(folder()).removeRecursively();
    }
}

// Progress is spoken while the voice is free; behind a text the user is listening to (here
// held by a pause) it would only pile up.
TEST_F(ExportTest, ProgressIsSpokenWhileTheVoiceIsFree)
{
    QList<std::u16string> longLetter;
    for (int i = 0; i < 60; ++i)
        longLetter << kLetter;
    for (const bool listening : {false, true}) {
        start(Engine::Fake);
        scanBlocks(longLetter);
        window->exporter()->setProgressInterval(100);
        if (listening) {
            type("0\r");
            press(Qt::Key_P);
        }
        press(Qt::Key_E);
        ASSERT_TRUE(waitFor([this] { return !window->exporter()->running(); }, 60000));
        QStringList progress = log().filter(" Prozent gespeichert.");
        if (listening) {
            EXPECT_TRUE(progress.isEmpty()) << progress.join('\n').toStdString();
        } else {
            ASSERT_FALSE(progress.isEmpty());
            for (const QString& line : progress) {
                bool ok = false;
                const int percent = line.section(' ', 0, 0).toInt(&ok);
                EXPECT_TRUE(ok && percent >= 0 && percent < 100) << line.toStdString();
            }
        }
        destroyWindow();
        QDir(folder()).removeRecursively();
    }
}

// The audio book is spoken at the rate the voice speaks: a stored rate the voice does not
// take is the normal rate there too, and the rate keys' steps hold for it.
TEST_F(ExportTest, TheAudioIsSpokenAtTheRateTheVoiceSpeaks)
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox").setValue("Speech/Rate", 1000);
    start(Engine::Fake);
    ASSERT_EQ(window->voice()->Rate(), 100);
    scanBlocks(kLetter);
    auto exportedSeconds = [&] {
        QDir(folder()).removeRecursively();
        clearLog();
        press(Qt::Key_E);
        EXPECT_TRUE(waitAudioReady()) << log().join('\n').toStdString();
        const QStringList mp3 = QDir(folder()).entryList({"*.mp3"}, QDir::Files);
        const auto wav = mp3.size() == 1 ? testenv::decodeMp3(folder() + "/" + mp3.first()) : std::nullopt;
        return wav ? double(wav->samples.size()) / wav->rate : 0.0;
    };
    const double normal = exportedSeconds();
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Plus);
    ASSERT_EQ(window->voice()->Rate(), 200);
    const double twice = exportedSeconds();
    ASSERT_GT(normal, 1.0) << "no audio book";
    EXPECT_NEAR(twice, normal / 2, 0.15 * normal / 2) << twice << " s at 200 % against " << normal << " s";
}
