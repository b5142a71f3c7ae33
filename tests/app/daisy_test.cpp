// Ctrl+Shift+E through the real window with the engine double: the book's folder in the
// documents folder, what the user hears, what is refused, and nothing left after a close.
#include "app_fixture.h"

#include "DaisyExporter.h"

#include <QDate>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString kSaving = "Das DAISY-Hörbuch wird gespeichert.";
const QString kNothing = "Es gibt noch keinen Text zum Speichern. Scannen Sie zuerst eine Seite mit STRG + N.";
const QList<std::u16string> kLetter = {u"Stadtwerke Nordheim GmbH", u"Sehr geehrte Frau Müller,\r\nanbei die Rechnung.",
                                       u"Mit freundlichen Grüßen"};
constexpr auto kShiftCtrl = Qt::ControlModifier | Qt::ShiftModifier;

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Pagevox";
}

QStringList entries()
{
    return QDir(folder()).entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class DaisyTest : public AppTest {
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
};

}  // namespace

TEST_F(DaisyTest, TheBookIsAnnouncedWhenItsFolderIsComplete)
{
    start(Engine::Fake);
    clearLog();
    press(Qt::Key_E, kShiftCtrl);
    EXPECT_EQ(log(), QStringList({kNothing}));

    scanBlocks(kLetter);
    clearLog();
    press(Qt::Key_E, kShiftCtrl);
    press(Qt::Key_E, kShiftCtrl);  // the first is still at work
    ASSERT_TRUE(waitFor([this] { return logged("Das DAISY-Hörbuch 20"); }, 60000)) << log().join('\n').toStdString();
    ASSERT_EQ(entries().size(), 1) << entries().join(", ").toStdString();
    const QString name = entries().first();
    EXPECT_TRUE(name.startsWith(QDate::currentDate().toString("yyyy-MM-dd")) &&
                name.endsWith(" Stadtwerke Nordheim GmbH"))
        << name.toStdString();
    EXPECT_EQ(log(), QStringList({kSaving, "Die Speicherung läuft noch.", "0 Prozent gespeichert.",
                                  QString("Das DAISY-Hörbuch %1 ist fertig.").arg(name)}));
    EXPECT_TRUE(QFileInfo::exists(folder() + "/" + name + "/ncc.html"));
}

TEST_F(DaisyTest, RefusedUnderTheInputStopAndClosingLeavesNothing)
{
    start(Engine::Fake);
    QList<std::u16string> longLetter;
    for (int i = 0; i < 30; ++i)
        longLetter << kLetter;
    scanBlocks(longLetter);
    fake().setScanTime(1000);
    bool refused = false;
    when([this] { return window->inputStopped(); }, [&] {
        press(Qt::Key_E, kShiftCtrl);
        refused = !logged(kSaving);
    });
    press(Qt::Key_N);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(window->daisyExporter()->running());

    press(Qt::Key_E, kShiftCtrl);
    ASSERT_TRUE(window->daisyExporter()->running());
    QTest::qWait(200);
    window->close();
    QTest::qWait(300);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(", ").toStdString();
}
