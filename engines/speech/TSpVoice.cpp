#include "TSpVoice.h"

#include "AudioSink.h"
#include "SpeechQueue.h"
#include "SpeechRate.h"
#include "SpeechServer.h"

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
    std::shared_ptr<speech::SpeechOutput> out;
    speech::SpeechOutput::SentenceHandler onSentence;
    speech::SpeechOutput::WordHandler onWord;
    Output wanted = Output::Builtin;
    Output active = Output::Builtin;
    bool used = false;  // an operation has reached the output
    int ratePercent = speech::kNormalRatePercent;
    QString voice;
    int synchronousTimeout = 0;

    std::shared_ptr<speech::SpeechOutput> builtin() const
    {
        return std::make_shared<speech::SpeechQueue>(onSentence, speech::SpeechQueue::Submit{}, onWord);
    }
};

// Runs the call on the GUI thread, in the voice's context.
void TSpVoice::post(std::function<void()> call)
{
    std::lock_guard postLock(handOverMutex());
    QMetaObject::invokeMethod(
        this,
        [call = std::move(call)] {
            { std::lock_guard takeLock(handOverMutex()); }
            call();
        },
        Qt::QueuedConnection);
}

TSpVoice::TSpVoice(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    // Sentences and words reach the GUI thread as queued calls; a voice destroyed
    // before one is delivered simply drops it.
    d->onSentence = [this](const speech::SentenceEvent& e) {
        post([this, e] { emit Sentence(e.stream, e.streamPosition, e.characterPosition, e.length); });
    };
    d->onWord = [this](const speech::WordEvent& e) {
        post([this, e] { emit Word(e.stream, e.characterPosition, e.length); });
    };
    d->out = d->builtin();
}

TSpVoice::~TSpVoice() { Shutdown(); }

void TSpVoice::SetOutput(Output output)
{
    if (d->used || output == d->wanted)
        return;
    d->wanted = d->active = output;
    if (output == Output::SpeechServer)
        d->out = std::make_shared<speech::SpeechServer>(d->onSentence);
    else
        d->out = d->builtin();
    d->out->setRate(d->ratePercent, {});
    d->out->setVoice(d->voice);
}

TSpVoice::Output TSpVoice::output() const { return d->active; }

// Connects the output unless it is connected (or reconnecting by itself). An
// output that gave up is closed and connected afresh: an old failure never
// outlives a server that is back. A speech server that cannot be reached is
// replaced by the built-in output. Returns false after Shutdown.
bool TSpVoice::ensureConnected()
{
    d->used = true;
    speech::SpeechOutput& out = *d->out;
    if (out.isShutDown())
        return false;
    if (out.connected() && out.failure().empty()) {
        out.retrySoon();  // reconnecting: a call is a good moment to try
        return true;
    }
    out.disconnect();
    try {
        out.open();
    } catch (const SpeechError& e) {
        if (d->active != Output::SpeechServer)
            throw;
        fallBack(QString::fromUtf8(e.what()));
    }
    return true;
}

// The server's voice names mean nothing to espeak-ng: the built-in output
// speaks with its default German voice.
void TSpVoice::fallBack(const QString& reason)
{
    d->active = Output::Builtin;
    d->out = d->builtin();
    d->out->setRate(d->ratePercent, {});
    QMetaObject::invokeMethod(this, [this, reason] { emit OutputFellBack(reason); }, Qt::QueuedConnection);
    d->out->open();
}

int TSpVoice::Speak(const QString& text, int /*flags: always asynchronous*/)
{
    if (!ensureConnected())
        return 0;
    return d->out->speak(text);
}

void TSpVoice::Interject(const QString& text)
{
    if (ensureConnected())
        d->out->interject(text);
}

void TSpVoice::setSynchronousSpeakTimeout(int ms) { d->synchronousTimeout = ms; }

int TSpVoice::synchronousSpeakTimeout() const { return d->synchronousTimeout; }

bool TSpVoice::WaitUntilDone(int msTimeout)
{
    if (!ensureConnected())
        return false;
    // The output is held by a local reference: a command run from the events
    // below may even destroy this voice, and the wait then ends as shut down.
    const std::shared_ptr<speech::SpeechOutput> out = d->out;
    const QDeadlineTimer deadline(msTimeout < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msTimeout));
    for (;;) {
        if (out->isShutDown())
            return false;
        // A broken sink is reopened meanwhile; only a server that stays away
        // ends the wait.
        const std::string broken = out->failure();
        if (!broken.empty())
            throw SpeechError(broken);
        if (out->idle())
            return true;
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        out->waitForChange(kWaitSlice);
    }
}

void TSpVoice::Pause()
{
    if (ensureConnected())
        d->out->pause();
}

void TSpVoice::Resume()
{
    if (ensureConnected())
        d->out->resume();
}

int TSpVoice::Skip(const QString& type, int count)
{
    if (type.compare(QLatin1String("Sentence"), Qt::CaseInsensitive) != 0)
        throw SpeechError("Skip: unsupported item type \"" + type.toStdString() + "\"; only \"Sentence\" is supported");
    if (!ensureConnected())
        return 0;
    return d->out->skip(count);
}

TSpVoiceStatus TSpVoice::Status()
{
    if (!d->out->isShutDown())
        ensureConnected();
    const speech::QueueStatus s = d->out->status();
    return {s.current, s.last, s.sentenceElapsedMs, s.reading};
}

void TSpVoice::SetRate(int percent, const QString& confirmation)
{
    d->ratePercent = speech::validRatePercent(percent);
    if (confirmation.isEmpty() && !d->out->connected()) {
        d->out->setRate(d->ratePercent, {});  // taken up by the first text
        return;
    }
    if (ensureConnected())
        d->out->setRate(d->ratePercent, confirmation);
}

int TSpVoice::Rate() const { return d->ratePercent; }

void TSpVoice::SetVoice(const QString& identifier)
{
    d->voice = identifier;
    d->out->setVoice(identifier);
}

QString TSpVoice::Voice() const { return d->voice; }

std::vector<speech::VoiceChoice> TSpVoice::Voices()
{
    if (!ensureConnected())
        return {};
    return d->out->voices();
}

void TSpVoice::Shutdown() noexcept
{
    try {
        d->out->shutdown();
    } catch (...) {
        // Nothing left to report to: the voice is going away.
    }
}
