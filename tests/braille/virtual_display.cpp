/*
 * Runs brltty with its virtual driver as a child process and acts as that driver's display over
 * TCP, reporting its width and collecting the cells brltty sends. start chooses the two ports
 * once, launches brltty and connects; kill drops the socket and the child, so a later start reuses
 * the same ports. shown parses every complete line received so far: the newest cell line becomes
 * shown_, and each one is appended to history_. The free functions produce liblouis dots and
 * reshape cell rows so tests can compare them with what brltty shows.
 */
#include "virtual_display.h"

#include "child_process.h"

#include <liblouis/liblouis.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <vector>

namespace {

constexpr int kBrlapiBasePort = 4101;

// The probe server closes when it goes out of scope, so a port reported free can still be taken
// before brltty binds it.
bool portFree(int port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
}

// Listening on port 0 lets the system pick a free port, which is released again on return for
// brltty to use.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// "1|12| |78" as cells.
QByteArray parseDots(const QByteArray& text)
{
    QByteArray cells;
    for (const QByteArray& cell : text.split('|')) {
        char dots = 0;
        for (const char c : cell)
            if (c >= '1' && c <= '8')
                dots = char(dots | (1 << (c - '1')));
        cells.append(dots);
    }
    return cells;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int cells, const QString& dir) : cells_(cells), dir_(dir) {}

VirtualDisplay::~VirtualDisplay()
{
    kill();  // brltty waiting for its display takes long to end on SIGTERM
}

bool VirtualDisplay::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("brltty")).isEmpty() &&
           (QFile::exists(QStringLiteral("/lib/brltty/libbrlttybvr.so")) ||
            QFile::exists(QStringLiteral("/usr/lib/brltty/libbrlttybvr.so")));
}

QString VirtualDisplay::brlapiHost() const { return QStringLiteral("127.0.0.1:%1").arg(brlapiNumber_); }

bool VirtualDisplay::start()
{
    // Ports are chosen only on the first start, so a restart after kill keeps brlapiHost() valid.
    if (displayPort_ == 0) {
        QDir().mkpath(dir_);
        displayPort_ = freePort();
        // The search starts at an offset taken from the pid and steps by 7, so parallel test runs
        // tend to pick different ports; if none is free, brlapiNumber_ stays 0.
        for (int n = 3000 + int(QCoreApplication::applicationPid() % 20000); n < 60000 - kBrlapiBasePort; n += 7)
            if (portFree(kBrlapiBasePort + n)) {
                brlapiNumber_ = n;
                break;
            }
    }
    const std::string dir = dir_.toStdString();
    // Foreground, logging to a file, no speech and no screen; settings in the private folder.
    brltty_ = std::make_unique<testenv::ChildProcess>(
        std::vector<std::string>{"brltty", "-n", "-e", "-Z", "-q", "-f", "/dev/null", "-F", dir + "/prefs", "-P",
                                 dir + "/pid", "-U", dir, "-W", dir, "-b", "vr", "-d",
                                 "server:127.0.0.1:" + std::to_string(displayPort_), "-s", "no", "-x", "no", "-A",
                                 "host=127.0.0.1:" + std::to_string(brlapiNumber_) + ",auth=none"},
        std::map<std::string, std::string>{}, false, dir + "/brltty.log");
    return connectDisplay();
}

void VirtualDisplay::kill()
{
    socket_.reset();
    if (brltty_)
        brltty_->kill();
    brltty_.reset();
    // history_ is kept across a kill; only the current view is emptied.
    shown_.clear();
}

// The driver listens once brltty has started: connected, the display's width is told first.
bool VirtualDisplay::connectDisplay()
{
    // brltty opens the driver's port only after it has started, so a fresh socket is tried every
    // 100 ms for up to 20 s.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        socket_ = std::make_unique<QTcpSocket>();
        socket_->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(displayPort_));
        if (socket_->waitForConnected(1000)) {
            socket_->write(QByteArray("cells ") + QByteArray::number(cells_) + "\n");
            socket_->waitForBytesWritten(1000);
            return true;
        }
        QThread::msleep(100);
    }
    socket_.reset();
    return false;
}

void VirtualDisplay::readLines()
{
    if (!socket_)
        return;
    // A zero wait lets already arrived data be buffered without blocking.
    socket_->waitForReadyRead(0);
    pending_ += socket_->readAll();
    // Only complete lines are parsed; a partial line stays in pending_ until its newline arrives.
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
        const QByteArray line = pending_.left(end).trimmed();
        pending_.remove(0, end + 1);
        if (!line.startsWith("Braille \""))
            continue;
        const qsizetype close = line.lastIndexOf('"');
        // Skips the 9 characters of 'Braille "' and stops at the last quote, then cuts the result
        // to the display width.
        shown_ = parseDots(line.mid(9, close - 9)).left(cells_);
        history_.append(shown_);
    }
}

QByteArray VirtualDisplay::shown()
{
    readLines();
    return shown_;
}

void VirtualDisplay::press(const QByteArray& command)
{
    if (!socket_)
        return;
    socket_->write(command + "\n");
    socket_->waitForBytesWritten(1000);
}

QByteArray LouisDots(const QString& text, const char* table)
{
    const QVector<uint> ucs4 = text.toUcs4();
    std::vector<widechar> in(ucs4.begin(), ucs4.end());
    std::vector<widechar> out(in.size() * 8 + 32);
    int inLength = static_cast<int>(in.size());
    int outLength = static_cast<int>(out.size());
    if (!lou_translateString(table, in.data(), &inLength, out.data(), &outLength, nullptr, nullptr, dotsIO))
        return {};
    QByteArray dots;
    for (int i = 0; i < outLength; ++i)
        dots.append(static_cast<char>(out[static_cast<std::size_t>(i)] & 0xFF));
    return dots;
}

QByteArray WithoutMark(const QByteArray& cells)
{
    QByteArray plain = cells;
    for (char& c : plain)
        c = char(c & 0x3F);
    return plain;
}

QByteArray ToWidth(const QByteArray& cells, int width)
{
    QByteArray sized = cells.left(width);
    // Three cells at width 5 get two zero bytes appended; a longer row was already cut by left().
    sized.append(QByteArray(width - sized.size(), char(0)));
    return sized;
}
