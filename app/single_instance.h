// One Pagevox at a time for each user. The first start listens on a local socket of its own
// user; a later start hands its file (or, without one, a request to come forward) to the
// running program over that socket and ends. A socket left behind by a crashed program is
// removed, so it never blocks a start.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// What a later start asks of the running program: open `file`, or, when it is empty, say that
// the program runs already and come forward.
struct HandOverRequest {
    QString file;
};

// The message a later start sends; ParseHandOver reads it back.
QByteArray HandOverMessage(const QString& file);
// The request in one message (at most kMaxHandOverMessage bytes, ending in a newline); none for
// anything else, and for a file that is not an existing regular file given by its absolute path.
std::optional<HandOverRequest> ParseHandOver(const QByteArray& message);
inline constexpr int kMaxHandOverMessage = 8192;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,       // listening: later starts hand over to this program
        HandedOver,  // a running program took the request: this start ends
        Alone,       // neither was possible: this program runs without hand-over
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `file` (empty: come forward) to a running program, or else starts listening. A
    // running program that does not confirm the request leaves this start on its own.
    Role Claim(const QString& file);
    // Stops listening (the window is closing): later starts no longer hand over to this one.
    void Close();

    // The user's socket: in $XDG_RUNTIME_DIR, else in the temporary folder with the user id.
    static QString SocketPath();

signals:
    void fileHanded(const QString& path);
    void startedAgain();

private:
    enum class Handed { NoListener, Taken, NotConfirmed };
    Handed HandTo(const QString& path, const QString& file);
    bool Listen(const QString& path);
    void Accept();
    void Receive(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> server_;
};
