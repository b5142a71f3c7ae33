// The braille display through BrlAPI (brltty's client interface): connects when brltty runs
// and has a display, and again whenever it comes back; takes the display in tty mode on the
// window's path (where the session has one, the focus teller hands the display to the window
// in front) or on BrlAPI's root path; writes cells as dots; reads the pan and routing keys
// through the connection's socket. Without brltty or a display it stays quiet and tries again
// now and then. All on the thread that owns it.
#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QSocketNotifier;
class QTimer;

enum class BrailleKey { PanForward, PanBack, Route };

class BrailleDisplay : public QObject {
    Q_OBJECT
public:
    explicit BrailleDisplay(QObject* parent = nullptr);
    ~BrailleDisplay() override;

    // Connects now and, while there is no display, again every retry interval.
    void start();
    void setRetryInterval(int ms);
    // The X11 window whose focus brings this program's line onto the display; 0: none (BrlAPI's
    // root path, below the session's tty).
    void setWindow(unsigned long windowId) { window_ = windowId; }

    bool connected() const { return connection_ != nullptr; }
    // Cells of the display's text line; 0 while not connected.
    int width() const;
    // Shows dots (bit 0 dot 1, ..., bit 7 dot 8), one byte a cell, blank past their end.
    void show(const QByteArray& dots);

signals:
    // A display is there (connected, the tty taken).
    void appeared();
    // The connection to brltty is gone; reconnecting has begun.
    void lost();
    // A key: panning, or a routing key over the cell (from 0).
    void keyPressed(BrailleKey key, int cell);

private:
    struct Connection;

    void tryConnect();
    void readKeys();
    void drop();

    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* retry_ = nullptr;
    QByteArray shown_;  // what the display shows, to write only changes
    unsigned long window_ = 0;
};
