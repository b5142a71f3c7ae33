// A braille display for tests: brltty in the foreground with its virtual driver (vr), on a
// BrlAPI port and a display port of its own, and the test as the display speaking the driver's
// text protocol: it tells the display's width, reads the cells brltty shows and presses keys.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QTcpSocket;

namespace testenv {
class ChildProcess;
}

class VirtualDisplay {
public:
    // brltty keeps its settings, pid and log in `dir`.
    VirtualDisplay(int cells, const QString& dir);
    ~VirtualDisplay();

    static bool available();  // brltty and its virtual driver are installed

    // Starts brltty (again on the same ports after stop or kill) and connects as its display.
    bool start();
    // Ends brltty at once, as a crash or a restart would.
    void kill();

    // BrlAPI's address of this brltty, for BRLAPI_HOST.
    QString brlapiHost() const;
    int cells() const { return cells_; }

    // The cells shown now (one byte a cell, bit 0 dot 1 ... bit 7 dot 8), after reading what
    // brltty sent; every line shown since start, oldest first.
    QByteArray shown();
    const QList<QByteArray>& history() const { return history_; }
    void clearHistory() { history_.clear(); }

    // A key as the driver names brltty's commands: "FWINRT", "FWINLT", "Route 5" (from 1).
    void press(const QByteArray& command);

private:
    bool connectDisplay();
    void readLines();

    int cells_;
    int displayPort_ = 0;
    int brlapiNumber_ = 0;  // BrlAPI's port is 4101 + this
    QString dir_;
    std::unique_ptr<testenv::ChildProcess> brltty_;
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray pending_;
    QByteArray shown_;
    QList<QByteArray> history_;
};

// The dots liblouis's lou_translateString gives for the text in the table, one byte a cell.
QByteArray LouisDots(const QString& text, const char* table);
// Only dots 1 to 6 of each cell (the line's word mark left out).
QByteArray WithoutMark(const QByteArray& cells);
// Padded with blank cells, or cut, to the width.
QByteArray ToWidth(const QByteArray& cells, int width);
