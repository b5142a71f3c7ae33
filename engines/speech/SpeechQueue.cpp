#include "SpeechQueue.h"

#include "SpeechRate.h"
#include "TSpVoice.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace speech {
namespace {

constexpr int kPieceMs = 20;
// A finite skip waits this long at most for the synthesiser to reach the
// sentence it skips to (it runs far faster than real time).
constexpr auto kSkipWaitLimit = std::chrono::seconds(2);
// Spoken streams kept for going back into them.

// Reopening a broken sink: the first try soon after the break, then gaps that
// double up to a second, for this long at least before giving up.
constexpr auto kFirstRetry = std::chrono::milliseconds(50);
constexpr auto kLongestGap = std::chrono::milliseconds(1000);
constexpr auto kReconnectFor = std::chrono::seconds(10);
// An idle player looks at its sink this often even if no wake-up reached it.
constexpr auto kIdleCheck = std::chrono::milliseconds(500);

std::chrono::milliseconds gapAfter(int attempts)
{
    return std::min<std::chrono::milliseconds>(kFirstRetry * (1 << std::min(attempts, 5)), kLongestGap);
}

// UTF-16 index of the code point `codePoint` of `text`.
int utf16Index(const QString& text, int codePoint)
{
    int index = 0;
    for (; index < text.size() && codePoint > 0; --codePoint)
        index += text.at(index).isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
    return index;
}

}  // namespace

struct SpeechQueue::Stream {
    int number = 0;  // 0: a confirmation spoken between sentences
    QString text;
    std::string voice;
    std::vector<int> starts;  // code points where the text's sentences start, as far as known
    // The rendering: audio from code point renderFrom on.
    std::uint64_t render = 0;
    int renderFrom = 0;
    std::vector<std::int16_t> audio;
    std::vector<SentenceMark> marks;  // samples of the rendering, code points of the whole text
    std::vector<WordMark> words;      // likewise, in the order of their samples
    bool synthDone = false;
    bool dropped = false;
    std::size_t played = 0;    // samples taken by the sink
    std::size_t nextMark = 0;  // first sentence not yet announced
};

// Hands the synthesiser's output for one rendering of a stream to the queue.
class SpeechQueue::Feed final : public SynthesisTarget {
public:
    Feed(std::weak_ptr<SpeechQueue> queue, std::shared_ptr<Stream> stream)
        : queue_(std::move(queue)), stream_(std::move(stream)), render_(stream_->render)
    {
    }

    bool deliver(std::span<const std::int16_t> samples, std::span<const SentenceMark> marks,
                 std::span<const WordMark> words) override
    {
        const auto queue = queue_.lock();
        if (!queue)
            return false;
        std::lock_guard lock(queue->mutex_);
        if (stream_->dropped || stream_->render != render_)
            return false;
        queue->deliver(stream_, samples, marks, words);
        return true;
    }

    void finish(const std::string&) override
    {
        // A text espeak-ng cannot speak simply ends; what it produced is played.
        if (const auto queue = queue_.lock())
            queue->finishSynthesis(stream_, render_);
    }

private:
    std::weak_ptr<SpeechQueue> queue_;
    std::shared_ptr<Stream> stream_;
    const std::uint64_t render_;
};

SpeechQueue::SpeechQueue(SentenceHandler onSentence, Submit submit, WordHandler onWord)
    : onSentence_(std::move(onSentence)), submit_(std::move(submit)), onWord_(std::move(onWord))
{
}

SpeechQueue::~SpeechQueue() { disconnect(); }

bool SpeechQueue::connected() const
{
    std::lock_guard lock(mutex_);
    return sink_ != nullptr;
}

void SpeechQueue::open()
{
    const int rate = Synthesizer::instance().start();
    try {
        connect([rate] { return openAudioSink(rate); }, rate);
    } catch (const SpeechError&) {
        // Still away: say what broke rather than how the new try failed.
        const std::string broke = lastBreak();
        if (!broke.empty())
            throw SpeechError(broke);
        throw;
    }
}

void SpeechQueue::connect(OpenSink open, int sampleRate)
{
    std::unique_ptr<AudioSink> sink = open();
    std::lock_guard lock(mutex_);
    open_ = std::move(open);
    sampleRate_ = sampleRate;
    failure_.clear();
    lastBreak_.clear();
    reconnecting_ = false;
    stopPlayer_ = false;
    install(std::move(sink));
    player_ = std::thread([this] { play(); });
}

void SpeechQueue::connect(std::unique_ptr<AudioSink> sink, int sampleRate)
{
    auto once = std::make_shared<std::unique_ptr<AudioSink>>(std::move(sink));
    connect(
        [once]() -> std::unique_ptr<AudioSink> {
            if (!*once)
                throw std::runtime_error("The audio sink cannot be reopened");
            return std::move(*once);
        },
        sampleRate);
}

// Called with mutex_ held. The sink's break handler only marks it broken and
// wakes the player; it runs under the sink's own lock, so it takes no lock.
void SpeechQueue::install(std::unique_ptr<AudioSink> sink)
{
    sink_ = std::move(sink);
    const std::uint64_t id = ++sinkId_;
    sink_->setBreakHandler([this, id] {
        brokenSink_.store(id);
        changed_.notify_all();
    });
    if (paused_ && !pauseWhenDrained_)
        sink_->pause();
}

void SpeechQueue::disconnect()
{
    {
        std::lock_guard lock(mutex_);
        if (!sink_)
            return;
        stopPlayer_ = true;
        dropAll();
        dropInterjections();
    }
    changed_.notify_all();
    if (player_.joinable())
        player_.join();
    std::unique_ptr<AudioSink> sink;
    {
        std::lock_guard lock(mutex_);
        sink = std::move(sink_);
        reconnecting_ = false;
        finished_.reset();
    }
}

std::string SpeechQueue::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

// A call that meets a broken sink asks for the next try now rather than at
// the end of its gap (a user pressing a key once the server is back), but no
// more often than kFirstRetry, however often it is asked.
void SpeechQueue::retrySoon()
{
    {
        std::lock_guard lock(mutex_);
        if (!reconnecting_)
            return;
        nextTry_ = std::min(nextTry_, std::max(std::chrono::steady_clock::now(), lastTry_ + kFirstRetry));
    }
    changed_.notify_all();
}

bool SpeechQueue::reconnecting() const
{
    std::lock_guard lock(mutex_);
    return reconnecting_;
}

std::string SpeechQueue::lastBreak() const
{
    std::lock_guard lock(mutex_);
    return lastBreak_;
}

// Called with mutex_ held: starts a new rendering of the stream from the code
// point on. Its synthesis is submitted by submitJobs().
void SpeechQueue::render(const std::shared_ptr<Stream>& stream, int from)
{
    stream->render = ++renders_;
    stream->renderFrom = from;
    stream->audio.clear();
    stream->marks.clear();
    stream->words.clear();
    stream->synthDone = false;
    stream->dropped = false;
    stream->played = 0;
    stream->nextMark = 0;
    jobs_.emplace_back(SynthesisRequest{stream->text.toStdString(), from, stream->voice, espeakWordsPerMinute(ratePercent_)},
                       std::make_shared<Feed>(weak_from_this(), stream));
}

// Submits the renderings begun under the lock, in order, with the lock
// released: a synthesiser may deliver at once.
void SpeechQueue::submitJobs(Lock& lock)
{
    std::vector<Job> jobs = std::exchange(jobs_, {});
    lock.unlock();
    changed_.notify_all();
    for (Job& job : jobs) {
        if (submit_)
            submit_(std::move(job.first), std::move(job.second));
        else
            Synthesizer::instance().submit(std::move(job.first), std::move(job.second));
    }
}

int SpeechQueue::speak(const QString& text)
{
    Lock lock(mutex_);
    if (shutDown_)
        return 0;
    auto stream = std::make_shared<Stream>();
    stream->number = ++lastNumber_;
    stream->text = text;
    stream->voice = voice_;
    queue_.push_back(stream);
    render(stream, 0);
    const int number = stream->number;
    submitJobs(lock);
    return number;
}

// Rendered at once, so that it is ready at the next sentence boundary.
void SpeechQueue::interject(const QString& text)
{
    Lock lock(mutex_);
    if (shutDown_)
        return;
    auto stream = std::make_shared<Stream>();
    stream->text = text;
    stream->voice = voice_;
    interjected_.push_back(stream);
    render(stream, 0);
    submitJobs(lock);
}

// Called with mutex_ held: the interjection to be heard now, if any. It waits for a
// sentence boundary of the current stream: its start, or where a sentence begins.
std::shared_ptr<SpeechQueue::Stream> SpeechQueue::dueInterjection() const
{
    if (interjected_.empty())
        return nullptr;
    if (interjecting_ || queue_.empty())
        return interjected_.front();
    const Stream& stream = *queue_.front();
    const bool atBoundary = stream.played == 0 ||
                            (stream.nextMark < stream.marks.size() && stream.marks[stream.nextMark].sample <= stream.played);
    return atBoundary ? interjected_.front() : nullptr;
}

// Called with mutex_ held, when the connection ends.
void SpeechQueue::dropInterjections()
{
    for (const auto& stream : interjected_)
        stream->dropped = true;
    interjected_.clear();
    interjecting_ = false;
}

void SpeechQueue::deliver(const std::shared_ptr<Stream>& stream, std::span<const std::int16_t> samples,
                          std::span<const SentenceMark> marks, std::span<const WordMark> words)
{
    // Called with mutex_ held, on the synthesiser thread.
    stream->audio.insert(stream->audio.end(), samples.begin(), samples.end());
    for (const SentenceMark& mark : marks) {
        stream->marks.push_back(mark);
        const auto at = std::lower_bound(stream->starts.begin(), stream->starts.end(), mark.codePoint);
        if (at == stream->starts.end() || *at != mark.codePoint)
            stream->starts.insert(at, mark.codePoint);
    }
    stream->words.insert(stream->words.end(), words.begin(), words.end());
    if (!samples.empty() || !marks.empty())
        changed_.notify_all();
}

void SpeechQueue::finishSynthesis(const std::shared_ptr<Stream>& stream, std::uint64_t render)
{
    {
        std::lock_guard lock(mutex_);
        if (stream->render == render)
            stream->synthDone = true;
    }
    changed_.notify_all();
}

// Called with mutex_ held. The sink's epoch moves on, so a write in progress
// returns and what the sink holds is dropped.
void SpeechQueue::flushSink()
{
    ++generation_;
    if (interjecting_) {  // what the sink held of it is gone: it is heard again from its start
        interjected_.front()->played = 0;
        interjected_.front()->nextMark = 0;
    }
    if (sink_)
        sink_->flush();
}

// A stream spoken to its end, or skipped past, is kept without its audio.
void SpeechQueue::retire(const std::shared_ptr<Stream>& stream)
{
    stream->dropped = true;
    stream->audio = {};
    stream->marks.clear();
    stream->words = {};
    history_.add(stream);
}

void SpeechQueue::dropInterjection()
{
    if (!interjection_)
        return;
    interjection_->dropped = true;
    interjection_.reset();
    flushSink();
}

void SpeechQueue::dropFront()
{
    retire(queue_.front());
    queue_.pop_front();
    finished_.reset();
    if (queue_.empty())
        needDrain_ = false;
    flushSink();
    changed_.notify_all();
}

void SpeechQueue::dropAll()
{
    for (const auto& stream : queue_)
        stream->dropped = true;
    queue_.clear();
    history_.clear();
    finished_.reset();
    if (interjection_)
        interjection_->dropped = true;
    interjection_.reset();
    needDrain_ = false;
    pauseWhenDrained_ = false;
    flushSink();
    changed_.notify_all();
}

// Waits (mutex_ released) until `stream` has more than `count` marks, is fully
// synthesised, or is no longer current.
bool SpeechQueue::waitForMarks(Lock& lock, const std::shared_ptr<Stream>& stream, std::size_t count)
{
    changed_.wait_for(lock, kSkipWaitLimit, [&] {
        return stream->marks.size() > count || stream->synthDone || stream->dropped;
    });
    return !stream->dropped && !queue_.empty() && queue_.front() == stream;
}

// The sentence of the rendering that playback of `stream` is in (0 before it
// has begun).
std::size_t SpeechQueue::currentSentence(const Stream& stream)
{
    std::size_t index = 0;
    while (index + 1 < stream.marks.size() && stream.marks[index + 1].sample <= stream.played)
        ++index;
    return index;
}

// Code point where the sentence being played starts.
int SpeechQueue::currentStart(const Stream& stream)
{
    return stream.marks.empty() ? stream.renderFrom : stream.marks[currentSentence(stream)].codePoint;
}

// Called with mutex_ held: playback of the stream goes on from the sentence
// starting at the code point, from its audio if the rendering holds it.
void SpeechQueue::seek(const std::shared_ptr<Stream>& stream, int codePoint)
{
    const auto mark = std::find_if(stream->marks.begin(), stream->marks.end(),
                                   [&](const SentenceMark& m) { return m.codePoint == codePoint; });
    if (!stream->dropped && mark != stream->marks.end()) {
        stream->played = mark->sample;
        stream->nextMark = std::size_t(mark - stream->marks.begin());
    } else {
        render(stream, codePoint);
    }
}

// Skips `count` sentences: within the current stream, and past its end on
// into the streams behind it. The largest count drops everything queued; 0
// and less go back (see back()).
int SpeechQueue::skip(int count)
{
    Lock lock(mutex_);
    if (count == INT_MAX) {
        const int dropped = int(queue_.size());
        dropAll();
        return dropped;
    }
    dropInterjection();
    if (count <= 0) {
        const int gone = back(lock, -count);
        submitJobs(lock);
        return gone;
    }
    int left = count;
    while (left > 0 && !queue_.empty()) {
        const auto stream = queue_.front();
        const std::size_t current = currentSentence(*stream);
        const std::size_t target = current + std::size_t(left);
        if (!waitForMarks(lock, stream, target))
            continue;  // the stream ended or was dropped meanwhile
        if (target < stream->marks.size()) {
            stream->played = stream->marks[target].sample;
            stream->nextMark = target;
            flushSink();
            changed_.notify_all();
            return count;
        }
        left -= int(std::max<std::size_t>(1, stream->marks.size() - std::min(current, stream->marks.size())));
        dropFront();
    }
    return count - std::max(left, 0);
}

// Called with mutex_ held: goes `count` sentences back from the start of the
// current one (0: to its start). Before the first sentence of a stream the
// streams spoken before it are taken up again, last sentence first; with
// nothing queued the last stream spoken is taken up, from its last sentence for 0
// and 1. Returns `count`, or 0 when there
// was nothing to go back to.
int SpeechQueue::back(Lock&, int count)
{
    long current = 0;
    if (!queue_.empty()) {
        const Stream& front = *queue_.front();
        current = std::lower_bound(front.starts.begin(), front.starts.end(), currentStart(front)) - front.starts.begin();
    }
    const auto place = history_.back(
        queue_, current, count, [](const Stream& stream) { return stream.starts.size(); },
        [this](const std::shared_ptr<Stream>& stream) { seek(stream, stream->starts.empty() ? 0 : stream->starts.front()); });
    if (!place.stream)
        return 0;
    const auto& starts = place.stream->starts;
    seek(place.stream, place.sentence < long(starts.size()) ? starts[std::size_t(place.sentence)] : 0);
    needDrain_ = false;
    flushSink();
    return count;
}

void SpeechQueue::pause()
{
    std::lock_guard lock(mutex_);
    paused_ = true;
    pauseWhenDrained_ = false;
    dropInterjection();
    if (sink_)
        sink_->pause();
}

void SpeechQueue::resume()
{
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
        pauseWhenDrained_ = false;
        if (sink_)
            sink_->resume();
    }
    changed_.notify_all();
}

// The confirmation is rendered first, so it is heard at once; then the current
// sentence and every stream queued behind it are rendered at the new rate.
void SpeechQueue::setRate(int percent, const QString& confirmation)
{
    Lock lock(mutex_);
    ratePercent_ = validRatePercent(percent);
    dropInterjection();
    if (!confirmation.isEmpty() && !shutDown_) {
        interjection_ = std::make_shared<Stream>();
        interjection_->text = confirmation;
        interjection_->voice = voice_;
        render(interjection_, 0);
    }
    for (std::size_t i = 0; i < queue_.size(); ++i)
        render(queue_[i], i == 0 ? currentStart(*queue_[i]) : queue_[i]->renderFrom);
    flushSink();
    if (paused_ && interjection_ && sink_) {
        sink_->resume();  // the confirmation is heard; the pause returns after it
        pauseWhenDrained_ = true;
    }
    submitJobs(lock);
}

void SpeechQueue::setVoice(const QString& voice)
{
    std::lock_guard lock(mutex_);
    voice_ = voice.toStdString();
}

std::vector<VoiceChoice> SpeechQueue::voices()
{
    std::vector<VoiceChoice> choices;
    for (const GermanVoice& voice : Synthesizer::instance().germanVoices())
        choices.push_back({QString::fromStdString(voice.identifier), QString::fromStdString(voice.name)});
    return choices;
}

QueueStatus SpeechQueue::status() const
{
    std::lock_guard lock(mutex_);
    QueueStatus status{queue_.empty() ? lastNumber_ : queue_.front()->number, lastNumber_, 0, !queue_.empty()};
    if (!queue_.empty()) {
        const Stream& stream = *queue_.front();
        const std::size_t start = stream.marks.empty() ? 0 : stream.marks[currentSentence(stream)].sample;
        status.sentenceElapsedMs = int((stream.played - std::min(start, stream.played)) * 1000 / std::size_t(sampleRate_));
    }
    return status;
}

bool SpeechQueue::idle() const
{
    std::lock_guard lock(mutex_);
    return queue_.empty() && !needDrain_ && !interjection_ && interjected_.empty();
}

void SpeechQueue::waitForChange(std::chrono::milliseconds limit)
{
    Lock lock(mutex_);
    changed_.wait_for(lock, limit);
}

void SpeechQueue::shutdown()
{
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
    }
    disconnect();
    std::lock_guard lock(mutex_);
    dropAll();
    dropInterjections();
}

bool SpeechQueue::isShutDown() const
{
    std::lock_guard lock(mutex_);
    return shutDown_;
}

// ---- player thread ----

void SpeechQueue::play()
{
    Lock lock(mutex_);
    while (!stopPlayer_ && failure_.empty()) {
        if (reconnecting_)
            reconnectStep(lock);
        else if (brokenSink_.load() == sinkId_)  // broke while idle or paused
            lostSink(sink_->failure());
        else if (!hasWork())
            changed_.wait_for(lock, kIdleCheck);
        else if (interjection_ || (!paused_ && (!queue_.empty() || !interjected_.empty())))
            playStep(lock);
        else
            drainStep(lock);
        if (!jobs_.empty()) {  // a rendering begun by lostSink()
            submitJobs(lock);
            lock.lock();
        }
    }
    changed_.notify_all();  // a waiter learns of the failure
}

// Called with mutex_ held when the sink broke. What the sink held is lost, so
// the sentence that was cut is played again from its start, and the player
// goes on reopening the sink.
void SpeechQueue::lostSink(std::string reason)
{
    if (finished_ && !history_.empty() && history_.last() == finished_) {  // its end was still in the sink
        history_.takeLast();
        queue_.push_front(finished_);
        needDrain_ = false;
        seek(finished_, finished_->starts.empty() ? 0 : finished_->starts.back());
    }
    finished_.reset();
    if (interjection_)
        interjection_->played = 0;
    if (interjecting_) {
        interjected_.front()->played = 0;
        interjected_.front()->nextMark = 0;
    }
    if (!queue_.empty()) {
        Stream& stream = *queue_.front();
        const std::size_t sentence = currentSentence(stream);
        stream.played = sentence < stream.marks.size() ? stream.marks[sentence].sample : 0;
        stream.nextMark = std::min(sentence, stream.marks.size());
        ++generation_;
    }
    lastBreak_ = reason.empty() ? unreachableMessage("Verbindung zum Audio-Server unterbrochen") : std::move(reason);
    reconnecting_ = true;
    brokeAt_ = std::chrono::steady_clock::now();
    lastTry_ = brokeAt_;
    nextTry_ = brokeAt_ + kFirstRetry;
    attempts_ = 0;
    changed_.notify_all();
}

// One try at a new sink, when its time has come. Gives up once the sink has
// been gone for kReconnectFor: the queue is dropped and failure_ set.
void SpeechQueue::reconnectStep(Lock& lock)
{
    // nextTry_ may be brought forward meanwhile (retrySoon), so it is read anew
    // after every wake-up.
    while (!stopPlayer_ && std::chrono::steady_clock::now() < nextTry_)
        changed_.wait_until(lock, nextTry_);
    if (stopPlayer_)
        return;
    lastTry_ = std::chrono::steady_clock::now();
    std::unique_ptr<AudioSink> fresh;
    lock.unlock();
    try {
        if (open_)
            fresh = open_();
        if (fresh && !fresh->failure().empty())
            fresh.reset();
    } catch (const std::exception&) {
        // still away; tried again below
    }
    lock.lock();
    const auto now = std::chrono::steady_clock::now();
    std::unique_ptr<AudioSink> retired;
    if (fresh && !stopPlayer_) {
        retired = std::move(sink_);
        install(std::move(fresh));
        reconnecting_ = false;
        lastBreak_.clear();
        changed_.notify_all();
    } else if (!fresh && now - brokeAt_ >= kReconnectFor) {
        failure_ = lastBreak_;
        reconnecting_ = false;
        dropAll();
        dropInterjections();
    } else {
        nextTry_ = now + gapAfter(attempts_++);
    }
    // A broken sink is closed without the queue's lock: closing may wait for
    // its own threads.
    lock.unlock();
    retired.reset();
    fresh.reset();
    lock.lock();
}

bool SpeechQueue::hasWork() const
{
    if (interjection_)  // heard even while paused
        return interjection_->played < interjection_->audio.size() || interjection_->synthDone;
    if (paused_)
        return pauseWhenDrained_;
    if (const auto due = dueInterjection())
        return due->played < due->audio.size() || due->synthDone;
    if (queue_.empty())
        return needDrain_;
    const Stream& stream = *queue_.front();
    return stream.played < stream.audio.size() || stream.synthDone;
}

std::optional<SentenceEvent> SpeechQueue::takeSentence(Stream& stream) const
{
    std::optional<SentenceEvent> event;
    while (stream.nextMark < stream.marks.size() && stream.marks[stream.nextMark].sample <= stream.played) {
        const SentenceMark& mark = stream.marks[stream.nextMark];
        const int start = utf16Index(stream.text, mark.codePoint);
        const int end = stream.nextMark + 1 < stream.marks.size()
                            ? utf16Index(stream.text, stream.marks[stream.nextMark + 1].codePoint)
                            : int(stream.text.size());
        event = SentenceEvent{stream.number, qint64(stream.played) * 2, start, std::max(0, end - start)};
        ++stream.nextMark;
    }
    return stream.number ? event : std::nullopt;
}

// The words whose first sample lies in the piece [played, end): heard as the piece reaches
// the sink, like a sentence. Nothing is kept of what was told, so after a skip, a seek or a
// broken sink the words are told again as their audio is played again.
std::vector<WordEvent> SpeechQueue::wordsIn(const Stream& stream, std::size_t end) const
{
    std::vector<WordEvent> events;
    if (!stream.number || !onWord_)
        return events;
    auto word = std::lower_bound(stream.words.begin(), stream.words.end(), stream.played,
                                 [](const WordMark& w, std::size_t sample) { return w.sample < sample; });
    for (; word != stream.words.end() && word->sample < end; ++word) {
        const int start = utf16Index(stream.text, word->codePoint);
        events.push_back({stream.number, start, utf16Index(stream.text, word->codePoint + word->length) - start});
    }
    return events;
}

// A piece is at most 20 ms and never crosses into the next sentence, so the
// sentence event goes out as its first sample reaches the sink.
std::size_t SpeechQueue::pieceEnd(const Stream& stream) const
{
    std::size_t end = std::min(stream.audio.size(), stream.played + std::size_t(sampleRate_) * kPieceMs / 1000);
    if (stream.nextMark < stream.marks.size() && stream.marks[stream.nextMark].sample > stream.played)
        end = std::min(end, stream.marks[stream.nextMark].sample);
    return end;
}

void SpeechQueue::playStep(Lock& lock)
{
    const auto due = interjection_ ? nullptr : dueInterjection();
    const auto stream = interjection_ ? interjection_ : due ? due : queue_.front();
    interjecting_ = interjecting_ || due;
    if (stream->played >= stream->audio.size()) {  // spoken to its end
        if (stream == interjection_) {
            interjection_.reset();
            needDrain_ = queue_.empty() && !paused_;
        } else if (stream == due) {
            interjected_.pop_front();
            interjecting_ = false;
            needDrain_ = queue_.empty() && interjected_.empty();
        } else {
            retire(stream);
            queue_.pop_front();
            finished_ = stream;
            needDrain_ = queue_.empty();
        }
        changed_.notify_all();
        return;
    }
    finished_.reset();  // the stream before has been followed without a gap
    const std::optional<SentenceEvent> event = takeSentence(*stream);
    const std::size_t end = pieceEnd(*stream);
    const std::vector<WordEvent> words = wordsIn(*stream, end);
    piece_.assign(stream->audio.begin() + std::ptrdiff_t(stream->played), stream->audio.begin() + std::ptrdiff_t(end));
    const std::uint64_t epoch = sink_->epoch();
    const std::uint64_t generation = generation_;
    AudioSink& sink = *sink_;
    lock.unlock();
    if (event && onSentence_)
        onSentence_(*event);
    for (const WordEvent& word : words)
        onWord_(word);
    const std::size_t taken = sink.write(piece_, epoch);
    std::string broken = taken < piece_.size() ? sink.failure() : std::string();
    if (taken < piece_.size() && broken.empty() && sink.epoch() == epoch)  // not halted, yet it refused
        broken = unreachableMessage("Audio-Server nimmt keine Daten an");
    lock.lock();
    if (generation == generation_ && !stream->dropped)
        stream->played += taken;
    if (!broken.empty())
        lostSink(std::move(broken));
}

void SpeechQueue::drainStep(Lock& lock)
{
    const std::uint64_t epoch = sink_->epoch();
    AudioSink& sink = *sink_;
    lock.unlock();
    const bool drained = sink.drain(epoch);
    std::string broken = drained ? std::string() : sink.failure();
    const bool halted = sink.epoch() != epoch;
    lock.lock();
    if (!broken.empty()) {
        lostSink(std::move(broken));
        return;
    }
    if (paused_ && pauseWhenDrained_ && !interjection_ && (drained || !halted)) {
        // The confirmation spoken while paused has been heard: the pause holds again.
        pauseWhenDrained_ = false;
        sink_->pause();
        changed_.notify_all();
        return;
    }
    // Done, or nothing more to wait for (a pause keeps needDrain_ for later).
    if (queue_.empty() && (drained || !halted)) {
        needDrain_ = false;
        finished_.reset();
        changed_.notify_all();
    }
}

}  // namespace speech
