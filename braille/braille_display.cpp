#include "braille_display.h"

#include <QSocketNotifier>
#include <QTimer>

#include <brlapi.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kDefaultRetryMs = 2000;

// A failure the server reports later (a write it refused) closes the connection; the call that
// finds it returns an error, which is handled where it returns. Nothing is printed or aborted.
void BRLAPI_STDCALL ignoreException(brlapi_handle_t*, int, brlapi_packetType_t, const void*, size_t) {}

}  // namespace

// One connection to brltty, in tty mode: closed (the tty left) when it ends.
struct BrailleDisplay::Connection {
    std::vector<unsigned char> memory;
    int fd = -1;
    unsigned int columns = 0;
    unsigned int rows = 0;
    bool ttyMode = false;

    Connection() : memory(brlapi_getHandleSize()) {}
    ~Connection()
    {
        if (fd < 0)
            return;
        if (ttyMode)
            brlapi__leaveTtyMode(handle());
        brlapi__closeConnection(handle());
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    brlapi_handle_t* handle() { return reinterpret_cast<brlapi_handle_t*>(memory.data()); }

    // Connects with BrlAPI's settings (BRLAPI_HOST, BRLAPI_AUTH or their defaults) and takes the
    // display; false where brltty or its display is not there.
    bool open(unsigned long window)
    {
        fd = brlapi__openConnection(handle(), nullptr, nullptr);
        if (fd < 0)
            return false;
        brlapi__setExceptionHandler(handle(), ignoreException);
        if (brlapi__getDisplaySize(handle(), &columns, &rows) < 0 || columns == 0 || rows == 0)
            return false;
        // The window's path below the session's tty (BrlAPI puts WINDOWPATH or XDG_VTNR before
        // it); without a window, the root path, where a screen reader's own line also lives.
        const int path[1] = {static_cast<int>(window)};
        if (brlapi__enterTtyModeWithPath(handle(), window ? path : nullptr, window ? 1 : 0, nullptr) < 0)
            return false;
        ttyMode = true;
        // Only the keys this line answers; every other key stays with brltty.
        brlapi__ignoreAllKeys(handle());
        const brlapi_keyCode_t keys[] = {
            BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT, BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT,
            BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLTSKIP, BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRTSKIP,
            BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_LNUP, BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_LNDN,
            BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_ROUTE};
        return brlapi__acceptKeys(handle(), brlapi_rangeType_command, keys, sizeof keys / sizeof keys[0]) >= 0;
    }
};

BrailleDisplay::BrailleDisplay(QObject* parent) : QObject(parent)
{
    retry_ = new QTimer(this);
    retry_->setInterval(kDefaultRetryMs);
    connect(retry_, &QTimer::timeout, this, &BrailleDisplay::tryConnect);
}

BrailleDisplay::~BrailleDisplay() = default;

void BrailleDisplay::setRetryInterval(int ms) { retry_->setInterval(ms); }

void BrailleDisplay::start()
{
    // A write to a brltty that has just gone would otherwise end the program: the failed write
    // is seen as an error instead and the connection dropped.
    std::signal(SIGPIPE, SIG_IGN);
    tryConnect();
    if (!connection_)
        retry_->start();
}

int BrailleDisplay::width() const { return connection_ ? static_cast<int>(connection_->columns) : 0; }

void BrailleDisplay::tryConnect()
{
    if (connection_)
        return;
    auto connection = std::make_unique<Connection>();
    if (!connection->open(window_))
        return;
    connection_ = std::move(connection);
    retry_->stop();
    shown_.clear();
    notifier_ = new QSocketNotifier(connection_->fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &BrailleDisplay::readKeys);
    QMetaObject::invokeMethod(this, &BrailleDisplay::readKeys, Qt::QueuedConnection);
    emit appeared();
}

void BrailleDisplay::show(const QByteArray& dots)
{
    if (!connection_)
        return;
    const int size = static_cast<int>(connection_->columns * connection_->rows);
    QByteArray cells = dots.left(size);
    cells.append(QByteArray(size - cells.size(), char(0)));
    if (cells == shown_)
        return;
    if (brlapi__writeDots(connection_->handle(), reinterpret_cast<const unsigned char*>(cells.constData())) < 0) {
        drop();
        return;
    }
    shown_ = cells;
    // Keys that arrived while the write waited for brltty's answer are in libbrlapi's buffer now,
    // where the socket no longer tells of them.
    QMetaObject::invokeMethod(this, &BrailleDisplay::readKeys, Qt::QueuedConnection);
}

void BrailleDisplay::readKeys()
{
    if (!connection_)
        return;
    for (;;) {
        brlapi_keyCode_t code = 0;
        const int got = brlapi__readKey(connection_->handle(), 0, &code);
        if (got < 0) {
            if (brlapi_errno == BRLAPI_ERROR_LIBCERR && errno == EINTR)
                continue;
            drop();
            return;
        }
        if (got == 0)
            return;
        if ((code & BRLAPI_KEY_TYPE_MASK) != BRLAPI_KEY_TYPE_CMD)
            continue;
        const brlapi_keyCode_t block = code & BRLAPI_KEY_CMD_BLK_MASK;
        const int argument = static_cast<int>(code & BRLAPI_KEY_CMD_ARG_MASK);
        if (block == BRLAPI_KEY_CMD_ROUTE)
            emit keyPressed(BrailleKey::Route, argument);
        else if (block == 0 && (argument == BRLAPI_KEY_CMD_FWINRT || argument == BRLAPI_KEY_CMD_FWINRTSKIP ||
                                argument == BRLAPI_KEY_CMD_LNDN))
            emit keyPressed(BrailleKey::PanForward, 0);
        else if (block == 0 && (argument == BRLAPI_KEY_CMD_FWINLT || argument == BRLAPI_KEY_CMD_FWINLTSKIP ||
                                argument == BRLAPI_KEY_CMD_LNUP))
            emit keyPressed(BrailleKey::PanBack, 0);
        if (!connection_)  // a handler may have dropped the connection
            return;
    }
}

// brltty went away (or refused us): the connection is closed and looked for again.
void BrailleDisplay::drop()
{
    // The notifier may be the one whose signal runs now.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    connection_.reset();
    shown_.clear();
    retry_->start();
    emit lost();
}
