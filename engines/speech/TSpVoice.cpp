#include "TSpVoice.h"

#include "AudioSink.h"
#include "SpeechQueue.h"
#include "Synthesizer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <mutex>

namespace {
// WaitUntilDone runs the GUI thread's events at least this often.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);

// Qt passes a queued call to the GUI thread through synchronisation inside
// Qt that ThreadSanitizer cannot see. Holding this lock while posting, and
// taking it before the call reads what it carries, makes the hand-over
// visible to the checker; uncontended, it costs next to nothing.
std::mutex& handOverMutex()
{
    static std::mutex mutex;
    return mutex;
}
}  // namespace

struct TSpVoice::Impl {
    std::shared_ptr<speech::SpeechQueue> queue;
    int synchronousTimeout = 0;
};

TSpVoice::TSpVoice(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    // Sentences reach the GUI thread as queued calls; a voice destroyed before
    // one is delivered simply drops it.
    d->queue = std::make_shared<speech::SpeechQueue>([this](const speech::SentenceEvent& e) {
        std::lock_guard postLock(handOverMutex());
        QMetaObject::invokeMethod(
            this,
            [this, e] {
                { std::lock_guard takeLock(handOverMutex()); }
                emit Sentence(e.stream, e.streamPosition, e.characterPosition, e.length);
            },
            Qt::QueuedConnection);
    });
}

TSpVoice::~TSpVoice() { Shutdown(); }

namespace {

// Connects the queue to espeak-ng and a sink unless it is connected or is
// reconnecting by itself. A queue that gave up reconnecting is closed and
// connected afresh: an old failure never outlives a server that is back.
// Returns false after Shutdown.
bool ensureConnected(speech::SpeechQueue& queue)
{
    if (queue.isShutDown())
        return false;
    if (queue.connected() && queue.failure().empty()) {
        queue.retrySoon();  // reconnecting: a call is a good moment to try
        return true;
    }
    queue.disconnect();
    const int rate = speech::Synthesizer::instance().start();
    try {
        queue.connect([rate] { return speech::openAudioSink(rate); }, rate);
    } catch (const SpeechError&) {
        // Still away: say what broke rather than how the new try failed.
        const std::string broke = queue.lastBreak();
        if (!broke.empty())
            throw SpeechError(broke);
        throw;
    }
    return true;
}

}  // namespace

int TSpVoice::Speak(const QString& text, int /*flags: always asynchronous*/)
{
    if (!ensureConnected(*d->queue))
        return 0;
    return d->queue->speak(text);
}

void TSpVoice::setSynchronousSpeakTimeout(int ms) { d->synchronousTimeout = ms; }

int TSpVoice::synchronousSpeakTimeout() const { return d->synchronousTimeout; }

bool TSpVoice::WaitUntilDone(int msTimeout)
{
    // The queue is held by a local reference: a command run from the events
    // below may even destroy this voice, and the wait then ends as shut down.
    const std::shared_ptr<speech::SpeechQueue> queue = d->queue;
    if (!ensureConnected(*queue))
        return false;
    const QDeadlineTimer deadline(msTimeout < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msTimeout));
    for (;;) {
        if (queue->isShutDown())
            return false;
        // A broken sink is reopened meanwhile; only a server that stays away
        // ends the wait.
        const std::string broken = queue->failure();
        if (!broken.empty())
            throw SpeechError(broken);
        if (queue->idle())
            return true;
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        queue->waitForChange(kWaitSlice);
    }
}

void TSpVoice::Pause()
{
    if (ensureConnected(*d->queue))
        d->queue->pause();
}

void TSpVoice::Resume()
{
    if (ensureConnected(*d->queue))
        d->queue->resume();
}

int TSpVoice::Skip(const QString& type, int count)
{
    if (type.compare(QLatin1String("Sentence"), Qt::CaseInsensitive) != 0)
        throw SpeechError("Skip: unsupported item type \"" + type.toStdString() + "\"; only \"Sentence\" is supported");
    if (!ensureConnected(*d->queue))
        return 0;
    return d->queue->skip(count);
}

TSpVoiceStatus TSpVoice::Status()
{
    if (!d->queue->isShutDown())
        ensureConnected(*d->queue);
    const speech::QueueStatus s = d->queue->status();
    return {s.current, s.last};
}

void TSpVoice::Shutdown() noexcept
{
    try {
        d->queue->shutdown();
    } catch (...) {
        // Nothing left to report to: the voice is going away.
    }
}
