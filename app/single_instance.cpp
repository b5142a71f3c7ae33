#include "single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringDecoder>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kOpen = QByteArrayLiteral("pagevox open ");
const QByteArray kRaise = QByteArrayLiteral("pagevox raise\n");
const QByteArray kTaken = QByteArrayLiteral("ok\n");
constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 30000;  // a busy program answers from its next event processing
constexpr int kReceiveMs = 10000;

// The user id of the process at the other end of a local socket; -1 when unknown.
long PeerUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return long(credentials.uid);
}

}  // namespace

QByteArray HandOverMessage(const QString& file)
{
    if (file.isEmpty())
        return kRaise;
    // Percent-encoded, so that a newline in a file name cannot end the message early.
    return kOpen + file.toUtf8().toPercentEncoding("/") + '\n';
}

std::optional<HandOverRequest> ParseHandOver(const QByteArray& message)
{
    if (message.size() > kMaxHandOverMessage || !message.endsWith('\n') || message.count('\n') != 1)
        return std::nullopt;
    if (message == kRaise)
        return HandOverRequest{};
    if (!message.startsWith(kOpen))
        return std::nullopt;
    const QByteArray encoded = message.mid(kOpen.size(), message.size() - kOpen.size() - 1);
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile())
        return std::nullopt;
    return HandOverRequest{path};
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::SocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("pagevox.socket"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("pagevox-%1.socket").arg(getuid()));
}

SingleInstance::Role SingleInstance::Claim(const QString& file)
{
    const QString path = SocketPath();
    // Two starts at the same moment: one listens, the other then finds it. A lock left by a
    // crashed program names a process that is gone and is taken over.
    QLockFile lock(path + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(kAnswerMs);
    const QFileInfo existing(path);
    // Something of another user at the place of the socket is neither used nor removed.
    if (!locked || (existing.exists() && existing.ownerId() != getuid()))
        return Role::Alone;
    switch (HandTo(path, file)) {
    case Handed::Taken:
        return Role::HandedOver;
    case Handed::NotConfirmed:
        // Something holds the socket but took nothing: this start does its work itself, and
        // leaves the socket to whoever holds it.
        qWarning("Pagevox: the running program did not confirm the hand-over; this start goes on alone.");
        return Role::Alone;
    case Handed::NoListener:
        break;
    }
    return Listen(path) ? Role::First : Role::Alone;
}

void SingleInstance::Close() { server_.reset(); }

// NoListener when no program listens (no socket, or one left by a crashed program); Taken
// only when the running program answered that it took the request.
SingleInstance::Handed SingleInstance::HandTo(const QString& path, const QString& file)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs))
        return Handed::NoListener;
    socket.write(HandOverMessage(QFileInfo(file).isFile() ? file : QString()));
    if (!socket.waitForBytesWritten(kConnectMs))
        return Handed::NotConfirmed;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerMs))
        answer += socket.readAll();
    return answer == kTaken ? Handed::Taken : Handed::NotConfirmed;
}

bool SingleInstance::Listen(const QString& path)
{
    // Nobody answered on the socket: a file there is left over from a crashed program.
    QLocalServer::removeServer(path);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        qWarning("Pagevox: cannot listen on %s: %s", qPrintable(path), qPrintable(server_->errorString()));
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
    return true;
}

void SingleInstance::Accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (PeerUser(*socket) != long(getuid())) {
            socket->abort();
            continue;
        }
        // A client that says nothing in time is dropped.
        QTimer::singleShot(kReceiveMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Receive(socket); });
        if (socket->bytesAvailable() > 0)
            Receive(socket);
    }
}

// Reads one message of bounded size; anything else ends the connection unanswered.
void SingleInstance::Receive(QLocalSocket* socket)
{
    QByteArray message = socket->property("received").toByteArray();
    message += socket->read(kMaxHandOverMessage + 1 - message.size());
    if (!message.contains('\n') && message.size() <= kMaxHandOverMessage) {
        socket->setProperty("received", message);
        return;
    }
    const std::optional<HandOverRequest> request = ParseHandOver(message);
    if (!request) {
        socket->abort();
        return;
    }
    socket->write(kTaken);
    socket->disconnectFromServer();
    if (request->file.isEmpty())
        emit startedAgain();
    else
        emit fileHanded(request->file);
}
