// Notes that a widget (the view's viewport) has received a paint event: the benches of the
// reading view wait for it to time what the user sees.
#pragma once

#include <QEvent>
#include <QObject>

class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};
