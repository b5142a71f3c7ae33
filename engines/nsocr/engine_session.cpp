#include "engine_session.h"

#include <QEventLoop>
#include <QThread>

bool EngineSession::HasImage() const
{
    if (!NSOCR)
        return false;
    int width = 0;
    int height = 0;
    const int result = NSOCR->Img_GetSize(ImgObj, width, height);
    return !IsEngineError(result) && width > 0 && height > 0;
}

// The thread's end, delivered to this thread as a queued signal, ends the local event loop:
// no polling.
int RunOnEngineThread(const std::function<int()>& work)
{
    int result = NSOCR_ERROR_INTERNAL;
    std::unique_ptr<QThread> thread(QThread::create([&] { result = work(); }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    thread->wait();
    return result;
}
