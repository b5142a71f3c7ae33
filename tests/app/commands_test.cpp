// Keyboard commands, spoken help and speech control through the real window.
#include "app_fixture.h"

#include "AudioSink.h"

#include <QAction>
#include <QHash>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {

const QStringList kHelp = {
    "Im folgenden werden Ihnen die Tastenkombinationen vorgelesen, um das Programm zu bedienen.",
    "Drücken Sie STRG + A, um einen Scanner auszuwählen, die verfügbaren Scanner werden vorgelesen.",
    "Drücken Sie STRG + N, um eine Seite zu scannen und vorzulesen.",
    "Drücken Sie STRG + P, um die Sprachausgabe zu pausieren.",
    "Drücken Sie STRG + R, um die Sprachausgabe fort zu setzen.",
    "Drücken Sie STRG + S, um die Sprachausgabe zu stoppen.",
    "Drücken Sie STRG + W, um im Text nach vorne zu springen.",
    "Drücken Sie STRG + Q, um das Programm zu beenden.",
    "Drücken Sie STRG + U um die Update Seite zu besuchen.",
    "Allgemein, warten Sie bei einer Eingabeaufforderung immer, bis zu Ende gesprochen wurde.",
    // The newer commands (documents, export, rate, voice, back) follow the original ten lines.
    "Drücken Sie STRG + O, um eine Datei zu öffnen und vorzulesen.",
    "Drücken Sie STRG + E, um den Text als Textdatei und als Audiodatei zu speichern.",
    "Drücken Sie STRG + Plus oder STRG + Minus, um schneller oder langsamer zu sprechen.",
    "Drücken Sie STRG + T, um eine Stimme auszuwählen.",
    "Drücken Sie STRG + B, um einen Satz zurück zu springen.",
    // Reading by paragraph and page.
    "Drücken Sie STRG + L, um dort weiterzulesen, wo Sie aufgehört haben.",
    "Drücken Sie STRG + Pfeil nach unten oder oben, um zum nächsten oder vorigen Absatz zu springen.",
    "Drücken Sie STRG + Bild ab oder Bild auf, um zur nächsten oder vorigen Seite zu springen.",
    "Drücken Sie STRG + G, um zu einer Seite zu gehen.",
    "Drücken Sie STRG + I, um zu hören, wo Sie im Text sind.",
    "Drücken Sie STRG + F, um im Text zu suchen, und F3, um weiterzusuchen.",
    "Drücken Sie STRG + Z, um das aktuelle Wort zu buchstabieren.",
    // Keeping it as a talking book.
    "Drücken Sie STRG + Umschalt + E, um den Text als DAISY-Hörbuch zu speichern.",
    "Drücken Sie STRG + K für andere Farben und STRG + Umschalt + Plus oder Minus für eine größere oder kleinere Schrift.",
    // Structure.
    "Drücken Sie STRG + Umschalt + Pfeil nach unten oder oben, um zur nächsten oder vorigen Überschrift zu springen.",
    "Drücken Sie Alt + Umschalt + Pfeiltasten, um sich in einer Tabelle von Zelle zu Zelle zu bewegen.",
    "Drücken Sie STRG + Umschalt + I, um die Angaben zum Dokument zu hören.",
    // The braille line.
    "Drücken Sie STRG + Umschalt + B, um die Brailleschrift zu wechseln.",
};
const int kHelpLines = int(kHelp.size());

// Samples the audio sink has been given since the last reset.
std::atomic<std::size_t> g_written{0};
void countWritten(speech::SinkEvent event, std::size_t samples)
{
    if (event == speech::SinkEvent::Written)
        g_written += samples;
}

struct SinkCounter {
    SinkCounter() { speech::setSinkProbe(countWritten); }
    ~SinkCounter() { speech::setSinkProbe(nullptr); }
    // Samples written during the next ms milliseconds.
    std::size_t during(int ms)
    {
        g_written = 0;
        QTest::qWait(ms);
        return g_written.load();
    }
};

bool queueEmpty(TSpVoice* voice)
{
    const TSpVoiceStatus s = voice->Status();
    return s.CurrentStreamNumber == s.LastStreamNumberQueued;
}

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

}  // namespace

// Every key of every command of the window, alternates included: each is a Ctrl key or a
// function key (never one that typing a block number in the log view needs) and belongs to
// one command only.
TEST_F(AppTest, CommandTableHasDistinctCtrlShortcuts)
{
    TMainFM& w = start(Engine::Fake);
    QHash<QKeySequence, QString> owner;
    int keys = 0;
    for (const QAction* a : w.actions())
        for (const QKeySequence& key : a->shortcuts()) {
            ++keys;
            const QString name = key.toString();
            const bool functionKey = key.count() == 1 && (key[0].key() >= Qt::Key_F1 && key[0].key() <= Qt::Key_F35);
            // The table's cell moves take the screen reader's table keys.
            const bool cellMove = a->objectName().startsWith("acCell") && name.startsWith("Alt+Shift+");
            EXPECT_TRUE(name.startsWith("Ctrl+") || functionKey || cellMove) << a->objectName().toStdString();
            EXPECT_FALSE(owner.contains(key)) << key.toString().toStdString() << " of " << a->objectName().toStdString()
                                              << " is " << owner.value(key).toStdString() << "'s too";
            owner.insert(key, a->objectName());
        }
    // The keys the help names, the number pad's plus aside.
    for (const char* key : {"Ctrl+Q", "Ctrl+H", "Ctrl+A", "Ctrl+B", "Ctrl+N", "Ctrl+S", "Ctrl+P", "Ctrl+R", "Ctrl+W",
                            "Ctrl+U", "Ctrl+O", "Ctrl+E", "Ctrl++", "Ctrl+-", "Ctrl+=", "Ctrl+T", "Ctrl+L",
                            "Ctrl+Down", "Ctrl+Up", "Ctrl+PgDown", "Ctrl+PgUp", "Ctrl+G", "Ctrl+I", "Ctrl+F", "F3", "Ctrl+Z",
                            "Ctrl+Shift+E", "Ctrl+K", "Ctrl+Shift++", "Ctrl+Shift+-", "Ctrl+Shift+Down", "Ctrl+Shift+Up",
                            "Alt+Shift+Right", "Alt+Shift+Left", "Alt+Shift+Down", "Alt+Shift+Up", "Ctrl+Shift+I",
                            "Ctrl+Shift+B"})
        EXPECT_TRUE(owner.contains(QKeySequence(QString::fromLatin1(key)))) << key;
    EXPECT_EQ(owner.size(), keys);
}

TEST_F(AppTest, HelpSpeaksItsLinesInOrderAndEndsReadingMode)
{
    start(Engine::Fake);
    press(Qt::Key_S);
    ASSERT_TRUE(window->readingMode());
    clearLog();
    press(Qt::Key_H);
    EXPECT_EQ(log(), kHelp);
    EXPECT_FALSE(window->readingMode());
    type("0\r");  // digits choose nothing after the help
    EXPECT_EQ(log(), kHelp);
}

TEST_F(AppTest, HelpDuringTheHelpStartsItAgain)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake);
    clearLog();
    press(Qt::Key_H);
    const int lastOfFirst = window->voice()->Status().LastStreamNumberQueued;
    press(Qt::Key_H);
    EXPECT_EQ(log(), kHelp + kHelp);
    // The first help was dropped: only the new lines wait to be spoken.
    const TSpVoiceStatus status = window->voice()->Status();
    EXPECT_EQ(status.LastStreamNumberQueued, lastOfFirst + kHelp.size());
    EXPECT_GE(status.CurrentStreamNumber, lastOfFirst);
}

TEST_F(AppTest, StopBetweenTwoHelpLinesDropsOnlyWhatWasQueued)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake);
    clearLog();
    // When the third line reaches the log, a Ctrl+S is pending: it runs in the message
    // processing after that line has been queued.
    bool posted = false;
    QObject::connect(window->logView()->document(), &QTextDocument::blockCountChanged, window.get(), [&] {
        if (!posted && log().size() == 3) {
            posted = true;
            QTimer::singleShot(0, window.get(), [this] { press(Qt::Key_S); });
        }
    });
    press(Qt::Key_H);
    QStringList expected = kHelp.mid(0, 3);
    expected << kStopped << kHelp.mid(3);
    EXPECT_EQ(log(), expected);
    // The first three lines are gone; the confirmation and the remaining lines wait
    // (the current stream is the last dropped one or already the confirmation).
    const TSpVoiceStatus status = window->voice()->Status();
    const int waiting = status.LastStreamNumberQueued - status.CurrentStreamNumber;
    EXPECT_TRUE(waiting == kHelpLines - 3 || waiting == kHelpLines - 2) << waiting;
    EXPECT_TRUE(window->readingMode());
}

TEST_F(AppTest, PauseResumeAndStop)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake);
    TSpVoice* voice = window->voice();

    press(Qt::Key_R);  // resume without a pause does nothing
    EXPECT_FALSE(window->paused());

    SinkCounter sink;
    press(Qt::Key_H);
    ASSERT_GT(sink.during(300), 0u) << "the help is not being spoken";
    press(Qt::Key_P);
    press(Qt::Key_P);  // the second pause does nothing
    EXPECT_TRUE(window->paused());
    QTest::qWait(50);  // a piece under way may end
    EXPECT_EQ(sink.during(1000), 0u) << "speech went on while paused";

    press(Qt::Key_R);
    EXPECT_FALSE(window->paused());
    EXPECT_GT(sink.during(300), 0u) << "speech did not go on after resuming";

    press(Qt::Key_P);
    clearLog();
    press(Qt::Key_S);  // while paused: resumes, drops everything, confirms
    EXPECT_FALSE(window->paused());
    EXPECT_EQ(log(), QStringList({kStopped}));
    EXPECT_TRUE(window->readingMode());
    EXPECT_TRUE(waitFor([voice] { return queueEmpty(voice) && voice->WaitUntilDone(0); }, 10000));
}

TEST_F(AppTest, SkipMovesToTheNextText)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake);
    press(Qt::Key_H);
    TSpVoice* voice = window->voice();
    const int first = voice->Status().LastStreamNumberQueued - (kHelpLines - 1);
    ASSERT_TRUE(waitFor([&] { return voice->Status().CurrentStreamNumber == first; }));
    press(Qt::Key_W);  // the first help line is a single sentence: the next line starts
    EXPECT_EQ(voice->Status().CurrentStreamNumber, first + 1);
}

TEST_F(AppTest, GuardedCommandsAreRefusedWhileTheInputStopIsSet)
{
    ScopedEnv pace("PAGEVOX_AUDIO_PACE", "1");
    start(Engine::Fake);
    fake().setScanners(u"Eins,Zwei");
    // During the scanner selection's first waiting sentence, try every guarded command.
    QStringList seen;
    QTimer::singleShot(300, window.get(), [&] {
        EXPECT_TRUE(window->inputStopped());
        for (Qt::Key key : {Qt::Key_Q, Qt::Key_H, Qt::Key_A, Qt::Key_N, Qt::Key_P, Qt::Key_R, Qt::Key_W})
            press(key);
        seen = log();
        EXPECT_FALSE(window->paused());
        EXPECT_TRUE(window->isVisible());
        press(Qt::Key_S);  // stop runs everywhere; it ends each waiting sentence
    });
    // Dismiss the number prompt as soon as it opens.
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    dismiss.start(50);
    press(Qt::Key_A);
    dismiss.stop();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), "Die verfügbaren Scanner werden jetzt vorgelesen, anschließend werden Sie aufgefordert, "
                           "die Nummer einzugeben.");
    EXPECT_FALSE(window->inputStopped());
    EXPECT_EQ(fake().calls("Scan_ScanToImg"), 0);
}

TEST_F(AppTest, CloseSaysGoodbyeAndClosesTheWindow)
{
    start(Engine::Fake);
    clearLog();
    press(Qt::Key_Q);
    EXPECT_EQ(log(), QStringList({"Vielen Dank das Sie das Programm benutzt haben."}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(AppTest, UpdateOpensThePageAndSaysNothing)
{
    start(Engine::Fake);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    clearLog();
    press(Qt::Key_U);
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(catcher.urls[0].path() == "/pagevox.html") << catcher.urls[0].toString().toStdString();
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(AppTest, SpeechControlFailuresGoToTheMessageBox)
{
    start(Engine::Fake);
    ScopedEnv sink("PAGEVOX_AUDIO_SINK", "pulse");
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    // The voice connected at start-up with the null sink; a fresh window connects anew.
    destroyWindow();
    start(Engine::Fake);
    int boxes = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->close();
        }
    });
    closer.start(20);
    clearLog();
    press(Qt::Key_P);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(window->paused());  // set before the voice failed
    press(Qt::Key_R);
    EXPECT_EQ(boxes, 2);
    EXPECT_TRUE(window->paused());
    press(Qt::Key_S);
    EXPECT_EQ(boxes, 3);
    EXPECT_FALSE(window->readingMode());
    EXPECT_TRUE(log().isEmpty()) << "failures of commands are neither logged nor spoken";
}

#include "commands_test.moc"
