// One program at a time: a later start of the real program hands its file, or a request to come
// forward, to the running one and ends; what arrives on the socket is checked; a socket left by
// a crashed program never blocks a start.
#include "app_fixture.h"

#include "document_files.h"
#include "single_instance.h"
#include "test_audio.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kRunning = QStringLiteral("Pagevox läuft bereits.");
const QString kOnePage = QStringLiteral("Das Dokument hat eine Seite.");

// A socket file as a crashed program leaves it: bound once, nobody listening.
bool makeStaleSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= int(sizeof address.sun_path))
        return false;
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound && QFileInfo::exists(path);
}

// Claims in another thread, as another program would, while this thread serves the socket.
SingleInstance::Role claimElsewhere(const QString& file)
{
    auto role = std::async(std::launch::async, [file] { return SingleInstance().Claim(file); });
    while (role.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return role.get();
}

class Hand : public AppTest {
protected:
    void SetUp() override
    {
        QFile::remove(SingleInstance::SocketPath());
        pdf = testenv::makeDir("handed") + "/anhang.pdf";
        ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::textPage({"Der Anhang aus der E-Mail."})}));
    }

    void TearDown() override
    {
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished(10000);
        }
        AppTest::TearDown();
        first.reset();
    }

    // The window of the running program, listening as the program's entry point does.
    void startFirst()
    {
        first = std::make_unique<SingleInstance>();
        ASSERT_EQ(first->Claim(QString()), SingleInstance::Role::First);
        start(Engine::Real);
        window->AcceptLaterStarts(*first);
    }

    // Starts the real program again and waits, serving the socket, until it has ended.
    void startSecond(const QStringList& arguments)
    {
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(PAGEVOX_PROGRAM, arguments);
        ASSERT_TRUE(second.waitForStarted(10000));
        ASSERT_TRUE(waitFor([this] { return second.state() == QProcess::NotRunning; }, 60000))
            << "the second start did not end: " << log().join('\n').toStdString();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }

    QString pdf;
    std::unique_ptr<SingleInstance> first;
    QProcess second;
};

}  // namespace

TEST(HandOverMessage, OnlyABoundedMessageNamingAnExistingRegularFileIsTaken)
{
    const QString dir = testenv::makeDir("messages");
    const QString plain = dir + "/brief.pdf", odd = dir + "/zwei\nZeilen %41 ü.pdf";
    for (const QString& path : {plain, odd}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(plain, dir + "/verweis.pdf"));
    // Round trips: the request names the very file, whatever its name holds.
    for (const QString& path : {plain, odd, dir + "/verweis.pdf"}) {
        const auto request = ParseHandOver(HandOverMessage(path));
        ASSERT_TRUE(request) << path.toStdString();
        EXPECT_EQ(request->file, path);
    }
    const auto raise = ParseHandOver(HandOverMessage(QString()));
    ASSERT_TRUE(raise);
    EXPECT_TRUE(raise->file.isEmpty());

    const QByteArray open = "pagevox open ";
    const QByteArray refused[] = {
        open + "brief.pdf\n",                              // relative
        open + QFile::encodeName(dir) + "/fehlt.pdf\n",    // missing
        open + QFile::encodeName(dir) + "\n",              // a folder
        open + "/dev/null\n",                              // not a regular file
        open + QFile::encodeName(plain),                   // no end
        open + QFile::encodeName(plain) + "\n\n",          // two lines
        open + QFile::encodeName(plain) + "%00\n",         // a NUL inside
        open + QFile::encodeName(dir) + "/%FF.pdf\n",      // not UTF-8
        open + "\n",
        "pagevox raise",
        "pagevox close\n",
        "\n",
        open + "/" + QByteArray(kMaxHandOverMessage, 'a') + "\n",  // too long
    };
    for (const QByteArray& message : refused)
        EXPECT_FALSE(ParseHandOver(message)) << message.left(80).toStdString();
}

TEST(SingleInstanceSocket, AStaleSocketIsReplacedAndOnlyTheSameUserHasIt)
{
    const QString path = SingleInstance::SocketPath();
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/")) << path.toStdString();
    QFile::remove(path);
    ASSERT_TRUE(makeStaleSocket(path));
    SingleInstance running;
    ASSERT_EQ(running.Claim(QString()), SingleInstance::Role::First);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    int handed = 0;
    QObject::connect(&running, &SingleInstance::startedAgain, [&handed] { ++handed; });
    EXPECT_EQ(claimElsewhere(QString()), SingleInstance::Role::HandedOver);
    EXPECT_EQ(handed, 1);

    // Junk on the socket: dropped, and the program goes on taking requests.
    QLocalSocket junk;
    junk.connectToServer(path);
    ASSERT_TRUE(junk.waitForConnected(5000));
    junk.write(QByteArray(kMaxHandOverMessage + 10, 'x'));
    junk.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return junk.state() == QLocalSocket::UnconnectedState; }, 20000));
    EXPECT_EQ(claimElsewhere(QString()), SingleInstance::Role::HandedOver);
    EXPECT_EQ(handed, 2);
}

TEST_F(Hand, ASecondStartWithAFileHandsItToTheRunningProgram)
{
    startFirst();
    startSecond({pdf});
    ASSERT_TRUE(waitFor([this] { return window->readingMode() && !window->session().recognising(); }, 60000))
        << log().join('\n').toStdString();
    EXPECT_EQ(log(), QStringList({kWelcome1, kWelcome2, kOnePage}));
    EXPECT_EQ(window->session().textBuffer(), QStringList({"Der Anhang aus der E-Mail."}));
}

// A file handed over while a command holds the input stop (here Ctrl+O's number prompt) waits
// and opens once the command ends.
TEST_F(Hand, AFileHandedOverWhileBusyOpensOnceTheCommandEnds)
{
    ASSERT_TRUE(docfiles::writePdf(testenv::makeDir("Documents") + "/brief.pdf", {docfiles::textPage({"Ein Brief."})}));
    startFirst();
    clearLog();
    bool heldBack = false;
    when([] { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()) != nullptr; }, [&] {
        startSecond({pdf});
        QTest::qWait(500);
        heldBack = window->inputStopped() && !log().contains(kOnePage);
        qobject_cast<QInputDialog*>(QApplication::activeModalWidget())->reject();
    });
    press(Qt::Key_O);
    EXPECT_TRUE(heldBack) << log().join('\n').toStdString();
    ASSERT_TRUE(waitFor([this] { return window->readingMode() && !window->session().recognising(); }, 60000))
        << log().join('\n').toStdString();
    EXPECT_EQ(log().mid(log().size() - 2),
              QStringList({"Möchten Sie die Dateiauswahl wiederholen? Drücken Sie bitte erneut STRG + O .", kOnePage}));
    EXPECT_EQ(window->session().textBuffer(), QStringList({"Der Anhang aus der E-Mail."}));
}

TEST_F(Hand, ASecondStartWithoutAFileIsToldInTheRunningProgram)
{
    startFirst();
    startSecond({});
    ASSERT_TRUE(waitFor([this] { return log().contains(kRunning); })) << log().join('\n').toStdString();
    EXPECT_EQ(log(), QStringList({kWelcome1, kWelcome2, kRunning}));
    // A file that does not exist is no file to open: the running program comes forward.
    startSecond({testenv::root() + "/fehlt.pdf"});
    EXPECT_TRUE(waitFor([this] { return log().count(kRunning) == 2; })) << log().join('\n').toStdString();
}

// The real program started over a socket left by a crashed one: it starts, and listens itself.
TEST(Program, AStaleSocketDoesNotBlockAStart)
{
    const QString path = SingleInstance::SocketPath();
    QFile::remove(path);
    ASSERT_TRUE(makeStaleSocket(path));
    const QString dir = testenv::makeDir("stale-program");
    ASSERT_TRUE(QFile::copy(PAGEVOX_PROGRAM, dir + "/pagevox"));  // without its engine: it speaks and ends
    QFile::setPermissions(dir + "/pagevox", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PAGEVOX_AUDIO_SINK", "wav");
    env.insert("PAGEVOX_AUDIO_WAV", dir + "/speech.wav");
    env.insert("PAGEVOX_AUDIO_PACE", "1");
    program.setProcessEnvironment(env);
    program.start(dir + "/pagevox", {});
    bool listened = false;
    while (!listened && !program.waitForFinished(50)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        listened = probe.waitForConnected(1000);
    }
    EXPECT_TRUE(listened) << "the program did not listen in place of the stale socket";
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_GT(QFileInfo(dir + "/speech.wav").size(), 44) << "the program did not speak";
}

// The running program's window closes: it takes no request any more, and a later start does
// its work itself instead of handing its file to a program that is ending.
TEST_F(Hand, AClosedWindowTakesNoMoreRequests)
{
    startFirst();
    window->close();
    EXPECT_EQ(claimElsewhere(pdf), SingleInstance::Role::First);
}

// Something listens on the socket but does not confirm the request: the later start, the real
// program, opens its file itself (here, without its engine, it speaks that failure) and ends.
TEST(Program, AHandOverThatIsNotConfirmedIsNoSuccess)
{
    const QString dir = testenv::makeDir("unconfirmed-program");
    ASSERT_TRUE(QFile::copy(PAGEVOX_PROGRAM, dir + "/pagevox"));
    QFile::setPermissions(dir + "/pagevox", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = dir + "/brief.pdf";
    ASSERT_TRUE(docfiles::writePdf(file, {docfiles::textPage({"Ein Brief."})}));
    const QByteArray answers[] = {"", "busy\n"};  // closed without a word; a wrong word
    for (const QByteArray& answer : answers) {
        SCOPED_TRACE(answer.toStdString());
        const QString wav = dir + "/speech.wav";
        QFile::remove(wav);
        QFile::remove(SingleInstance::SocketPath());
        QLocalServer mute;
        ASSERT_TRUE(mute.listen(SingleInstance::SocketPath()));
        int asked = 0;
        QObject::connect(&mute, &QLocalServer::newConnection, [&] {
            QLocalSocket* socket = mute.nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&asked, socket, answer] {
                if (!socket->readAll().endsWith('\n'))
                    return;
                ++asked;
                socket->write(answer);
                socket->flush();
                socket->disconnectFromServer();
            });
        });
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PAGEVOX_AUDIO_SINK", "wav");
        env.insert("PAGEVOX_AUDIO_WAV", wav);
        env.insert("PAGEVOX_AUDIO_PACE", "4");
        program.setProcessEnvironment(env);
        program.start(dir + "/pagevox", {file});
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(asked, 1);
        EXPECT_GT(QFileInfo(wav).size(), 44) << "the program handed over and ended without doing anything";
    }
}
