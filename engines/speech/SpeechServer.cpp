#include "SpeechServer.h"

#include "SpeechRate.h"
#include "SpokenText.h"
#include "TSpVoice.h"
#include "sentence_splitter.h"

#include <libspeechd.h>

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace speech {
namespace {


// libspeechd's callbacks name the client, not the connection: outputs by
// client id.
std::mutex g_registryMutex;
std::map<std::size_t, std::weak_ptr<SpeechServer>> g_registry;

void dispatch(std::size_t message, std::size_t client, SpeechServer::EventType type, int mark)
{
    std::shared_ptr<SpeechServer> server;
    {
        std::lock_guard lock(g_registryMutex);
        const auto it = g_registry.find(client);
        if (it != g_registry.end())
            server = it->second.lock();
    }
    if (server)
        server->onEvent(message, type, mark);
}

void onBegin(size_t message, size_t client, SPDNotificationType)
{
    dispatch(message, client, SpeechServer::EventType::Begin, -1);
}
void onEnd(size_t message, size_t client, SPDNotificationType)
{
    dispatch(message, client, SpeechServer::EventType::End, -1);
}
void onCancel(size_t message, size_t client, SPDNotificationType)
{
    dispatch(message, client, SpeechServer::EventType::Cancel, -1);
}
void onMark(size_t message, size_t client, SPDNotificationType, char* name)
{
    // Our marks are named "s" and the sentence's index.
    if (name && name[0] == 's')
        dispatch(message, client, SpeechServer::EventType::Mark, std::atoi(name + 1));
}

QString escaped(QStringView text) { return text.toString().toHtmlEscaped(); }

}  // namespace

std::vector<std::pair<int, int>> splitSentences(const QString& text)
{
    std::vector<std::pair<int, int>> sentences;
    for (const SentenceSpan& span : SplitSentences(text))
        sentences.emplace_back(int(span.start), int(span.start + span.length));
    return sentences;
}

std::string FindEnglishVoice(const std::vector<ServerVoiceEntry>& voices)
{
    const auto english = [](const ServerVoiceEntry& v) {
        return v.language == "en" || v.language.rfind("en-", 0) == 0 || v.language.rfind("en_", 0) == 0;
    };
    std::string any;
    for (const ServerVoiceEntry& v : voices) {
        if (!english(v))
            continue;
        if (v.variant.empty() || v.variant == "none")
            return v.name;
        if (any.empty())
            any = v.name;
    }
    return any;
}

struct SpeechServer::Stream {
    int number = 0;
    QString text;
    std::string voice;
    std::vector<std::pair<int, int>> sentences;
    std::vector<bool> english;  // each sentence's paragraph judged English
    std::size_t current = 0;  // sentence being spoken or to be spoken next
};

SpeechServer::SpeechServer(SentenceHandler onSentence) : onSentence_(std::move(onSentence)) {}

SpeechServer::~SpeechServer() { disconnect(); }

bool SpeechServer::connected() const
{
    std::lock_guard lock(mutex_);
    return connection_ != nullptr;
}

void SpeechServer::open()
{
    if (connected())
        return;
    char* error = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&error);
    std::free(error);
    error = nullptr;
    // A server of the user's own is started when missing; an address given
    // in the environment is taken as it is.
    const bool autospawn = !std::getenv("SPEECHD_ADDRESS");
    SPDConnection* connection =
        address ? spd_open2("pagevox", "main", nullptr, SPD_MODE_THREADED, address, autospawn, &error) : nullptr;
    if (address)
        SPDConnectionAddress__free(address);
    if (!connection) {
        std::string message = "speech-dispatcher: ";
        message += error ? error : "no server address";
        std::free(error);
        throw SpeechError(message);
    }
    std::free(error);
    connection->callback_begin = onBegin;
    connection->callback_end = onEnd;
    connection->callback_cancel = onCancel;
    connection->callback_im = onMark;
    {
        std::lock_guard lock(g_registryMutex);
        g_registry[std::size_t(spd_get_client_id(connection))] = weak_from_this();
    }
    if (spd_set_notification_on(connection, SPD_BEGIN) || spd_set_notification_on(connection, SPD_END) ||
        spd_set_notification_on(connection, SPD_CANCEL) || spd_set_notification_on(connection, SPD_INDEX_MARKS) ||
        spd_set_data_mode(connection, SPD_DATA_SSML) || spd_set_language(connection, "de")) {
        spd_close(connection);
        throw SpeechError("speech-dispatcher: the server refuses the settings");
    }
    std::vector<ServerVoiceEntry> listed;
    SPDVoice** voices = spd_list_synthesis_voices(connection);
    for (SPDVoice** v = voices; v && *v; ++v)
        listed.push_back({(*v)->name ? (*v)->name : "", (*v)->language ? (*v)->language : "",
                          (*v)->variant ? (*v)->variant : ""});
    if (voices)
        free_spd_voices(voices);
    std::lock_guard lock(mutex_);
    connection_ = connection;
    englishVoice_ = FindEnglishVoice(listed);
    failure_.clear();
    stopWorker_ = false;
    appliedRate_ = 0;
    appliedVoice_.clear();
    appliedEnglish_ = false;
    marks_ = Marks::Unknown;  // the server may have been set up anew meanwhile
    sent_.reset();
    worker_ = std::thread([this] { run(); });
}

void SpeechServer::disconnect()
{
    SPDConnection* connection;
    {
        std::lock_guard lock(mutex_);
        if (!connection_)
            return;
        stopWorker_ = true;
        dropAll();
        interjections_.clear();
        connection = static_cast<SPDConnection*>(connection_);
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
    spd_cancel(connection);
    {
        std::lock_guard lock(g_registryMutex);
        for (auto it = g_registry.begin(); it != g_registry.end();)
            it = it->second.expired() || it->second.lock().get() == this ? g_registry.erase(it) : std::next(it);
    }
    spd_close(connection);
    std::lock_guard lock(mutex_);
    connection_ = nullptr;
    sent_.reset();
    events_.clear();
}

std::string SpeechServer::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

void SpeechServer::changed()
{
    ++epoch_;
    changed_.notify_all();
}

int SpeechServer::speak(const QString& text)
{
    std::lock_guard lock(mutex_);
    if (shutDown_)
        return 0;
    auto stream = std::make_shared<Stream>();
    stream->number = ++lastNumber_;
    stream->text = text;
    stream->voice = voice_;
    stream->sentences = splitSentences(text);
    // The same splitter's sentences in the same order, each with its paragraph's language.
    const std::vector<SpokenSentence> spoken = SpokenSentences(text, 0);
    stream->english.assign(stream->sentences.size(), false);
    if (spoken.size() == stream->sentences.size())
        for (std::size_t i = 0; i < spoken.size(); ++i)
            stream->english[i] = spoken[i].english;
    queue_.push_back(stream);
    changed_.notify_all();  // the message in the server goes on
    return stream->number;
}

// A message in the server that holds the rest of a stream is cut at its next mark (see
// handle()); one of a single sentence simply ends first.
void SpeechServer::interject(const QString& text)
{
    std::lock_guard lock(mutex_);
    if (shutDown_)
        return;
    interjections_.push_back(text);
    changed_.notify_all();
}

void SpeechServer::retireFront()
{
    history_.add(queue_.front());
    queue_.pop_front();
}

void SpeechServer::dropAll()
{
    queue_.clear();
    history_.clear();
    confirmation_.reset();
    changed();
}

int SpeechServer::skip(int count)
{
    std::lock_guard lock(mutex_);
    if (count == INT_MAX) {
        const int dropped = int(queue_.size());
        dropAll();
        return dropped;
    }
    confirmation_.reset();
    if (count > 0) {
        long left = count;
        while (left > 0 && !queue_.empty()) {
            Stream& stream = *queue_.front();
            const long rest = long(stream.sentences.size()) - long(stream.current);
            if (left < rest) {
                stream.current += std::size_t(left);
                left = 0;
            } else {
                left -= std::max(1L, rest);
                retireFront();
            }
        }
        changed();
        return int(count - left);
    }
    // Back: from the current sentence, into the streams spoken before.
    const long current = queue_.empty() ? 0 : long(queue_.front()->current);
    const auto place = history_.back(
        queue_, current, -count, [](const Stream& stream) { return stream.sentences.size(); },
        [](const std::shared_ptr<Stream>& stream) { stream->current = 0; });
    if (!place.stream)
        return 0;
    place.stream->current = std::size_t(place.sentence);
    changed();
    return -count;
}

void SpeechServer::pause()
{
    std::lock_guard lock(mutex_);
    paused_ = true;
    confirmation_.reset();
    changed();
}

void SpeechServer::resume()
{
    std::lock_guard lock(mutex_);
    if (!paused_)
        return;
    paused_ = false;
    changed();
}

QueueStatus SpeechServer::status() const
{
    std::lock_guard lock(mutex_);
    QueueStatus status{queue_.empty() ? lastNumber_ : queue_.front()->number, lastNumber_, 0, !queue_.empty()};
    if (!queue_.empty() && sent_ && sent_->stream == queue_.front())
        status.sentenceElapsedMs =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentenceSince_).count());
    return status;
}

bool SpeechServer::idle() const
{
    std::lock_guard lock(mutex_);
    return queue_.empty() && !sent_ && !confirmation_ && interjections_.empty();
}

void SpeechServer::waitForChange(std::chrono::milliseconds limit)
{
    Lock lock(mutex_);
    changed_.wait_for(lock, limit);
}

void SpeechServer::setRate(int percent, const QString& confirmation)
{
    std::lock_guard lock(mutex_);
    ratePercent_ = validRatePercent(percent);
    if (confirmation.isEmpty())
        confirmation_.reset();
    else
        confirmation_ = confirmation;
    changed();
}

void SpeechServer::setVoice(const QString& voice)
{
    std::lock_guard lock(mutex_);
    voice_ = voice.toStdString();
}

std::vector<VoiceChoice> SpeechServer::voices()
{
    SPDConnection* connection;
    {
        std::lock_guard lock(mutex_);
        connection = static_cast<SPDConnection*>(connection_);
    }
    std::vector<VoiceChoice> choices;
    if (!connection)
        return choices;
    struct German {
        VoiceChoice choice;
        int kind;  // 0 a voice of its own, 1 male N, 2 female N, 3 any other variant
        int number;
    };
    static const QRegularExpression numbered(QStringLiteral("^(male|female)([0-9]+)$"));
    std::vector<German> german;
    SPDVoice** voices = spd_list_synthesis_voices(connection);
    for (SPDVoice** v = voices; v && *v; ++v) {
        const QString language = QString::fromUtf8((*v)->language ? (*v)->language : "");
        if (language != QLatin1String("de") && !language.startsWith(QLatin1String("de-")))
            continue;
        const QString name = QString::fromUtf8((*v)->name);
        const QString variant = QString::fromUtf8((*v)->variant ? (*v)->variant : "");
        const QRegularExpressionMatch match = numbered.match(variant);
        if (variant.isEmpty() || variant == QLatin1String("none"))
            german.push_back({{name, name}, 0, 0});
        else if (match.hasMatch())
            german.push_back({{name, (match.captured(1) == QLatin1String("male") ? QStringLiteral("männlich ")
                                                                                  : QStringLiteral("weiblich ")) +
                                         match.captured(2)},
                              match.captured(1) == QLatin1String("male") ? 1 : 2, match.captured(2).toInt()});
        else
            german.push_back({{name, name}, 3, 0});
    }
    if (voices)
        free_spd_voices(voices);
    // A synthesiser that offers its voices in dozens of character variants
    // (espeak-ng does) is offered with its plain voices only: a list read out
    // one by one must stay short enough to listen to.
    constexpr std::size_t kLongList = 24;
    if (german.size() > kLongList)
        german.erase(std::remove_if(german.begin(), german.end(), [](const German& g) { return g.kind == 3; }),
                     german.end());
    std::stable_sort(german.begin(), german.end(), [](const German& a, const German& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    for (const German& g : german)
        choices.push_back(g.choice);
    return choices;
}

void SpeechServer::shutdown()
{
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
    }
    disconnect();
    std::lock_guard lock(mutex_);
    dropAll();
    interjections_.clear();
}

bool SpeechServer::isShutDown() const
{
    std::lock_guard lock(mutex_);
    return shutDown_;
}

void SpeechServer::onEvent(std::size_t message, EventType type, int mark)
{
    {
        std::lock_guard lock(mutex_);
        events_.push_back({message, type, mark});
    }
    changed_.notify_all();
}

// ---- worker thread ----

void SpeechServer::sentenceBegins(Stream& stream, std::size_t sentence)
{
    stream.current = sentence;
    sentenceSince_ = Clock::now();
    if (sentence >= stream.sentences.size() || !onSentence_)
        return;
    const auto [first, last] = stream.sentences[sentence];
    onSentence_(SentenceEvent{stream.number, 0, first, last - first});
}

// Called with mutex_ held, for an event of the message in the server.
void SpeechServer::handle(const Event& event)
{
    if (!sent_ || std::size_t(sent_->message) != event.message)
        return;  // a message cancelled before
    Stream* stream = sent_->stream.get();
    switch (event.type) {
    case EventType::Begin:
        if (stream && !sent_->wholeStream)
            sentenceBegins(*stream, stream->current);
        break;
    case EventType::Mark:
        sent_->sawMark = true;
        marks_ = Marks::Reported;
        if (stream && sent_->wholeStream && !interjections_.empty()) {
            // A sentence boundary: the message is cancelled, the interjection sent, and
            // the stream goes on from this sentence after it.
            stream->current = std::size_t(event.mark);
            changed();
        } else if (stream && sent_->wholeStream) {
            sentenceBegins(*stream, std::size_t(event.mark));
        }
        break;
    case EventType::End:
        if (stream) {
            if (!sent_->sawMark && marks_ == Marks::Unknown)
                marks_ = Marks::Missing;  // a message a sentence from now on
            stream->current = sent_->wholeStream ? sent_->end : stream->current + 1;
            if (stream->current >= stream->sentences.size() && !queue_.empty() && queue_.front().get() == stream)
                retireFront();
        } else if (sent_->interjection) {
            if (!interjections_.empty())
                interjections_.pop_front();
        } else {
            confirmation_.reset();
        }
        sent_.reset();
        changed_.notify_all();
        break;
    case EventType::Cancel:
        // Cancelled by someone else (a message of higher priority): sent anew.
        sent_.reset();
        break;
    }
}

// Sends the voice, rate and message unless they are in effect; false when the
// connection is gone. Called with mutex_ held; released meanwhile.
bool SpeechServer::say(Lock& lock, const std::string& userVoice, const std::string& ssml, bool english)
{
    const int rate = speechServerRate(ratePercent_);
    const bool setRate = rate != appliedRate_;
    // English: the server's English voice where it has one; the language first, as a
    // language set afterwards may choose a voice of its own.
    const bool useEnglish = english && !englishVoice_.empty();
    const std::string voice = useEnglish ? englishVoice_ : userVoice;
    const bool setLanguage = useEnglish != appliedEnglish_;
    const bool setVoice = setLanguage || voice != appliedVoice_;
    auto* connection = static_cast<SPDConnection*>(connection_);
    lock.unlock();
    bool ok = true;
    if (setLanguage)
        ok = spd_set_language(connection, useEnglish ? "en" : "de") == 0;
    if (ok && setVoice)
        ok = (voice.empty() ? spd_set_voice_type(connection, SPD_MALE1) : spd_set_synthesis_voice(connection, voice.c_str())) == 0;
    if (ok && setRate)
        ok = spd_set_voice_rate(connection, rate) == 0;
    const int message = ok ? spd_say(connection, SPD_TEXT, ssml.c_str()) : -1;
    lock.lock();
    if (message < 0) {
        failure_ = "Die Verbindung zum Sprachserver ist unterbrochen.";
        changed_.notify_all();
        return false;
    }
    appliedRate_ = rate;
    appliedVoice_ = voice;
    appliedEnglish_ = useEnglish;
    sent_->message = message;
    return true;
}

// Called with mutex_ held and nothing in the server: sends the confirmation,
// or the current stream from its current sentence.
void SpeechServer::sendNext(Lock& lock)
{
    if (confirmation_) {
        sent_ = InFlight{-1, epoch_, nullptr, false, false, false};
        say(lock, voice_, "<speak>" + escaped(*confirmation_).toStdString() + "</speak>");
        return;
    }
    if (!paused_ && !interjections_.empty()) {
        sent_ = InFlight{-1, epoch_, nullptr, false, false, true};
        say(lock, voice_, "<speak>" + escaped(interjections_.front()).toStdString() + "</speak>");
        return;
    }
    while (!paused_ && !queue_.empty()) {
        const std::shared_ptr<Stream> stream = queue_.front();
        if (stream->current >= stream->sentences.size()) {
            retireFront();
            changed_.notify_all();
            continue;
        }
        QString ssml = QStringLiteral("<speak>");
        const bool wholeStream = marks_ == Marks::Reported;
        // A message holds sentences of one language: up to the stream's end or its language's.
        const bool english = stream->english[stream->current];
        std::size_t last = stream->current + 1;
        while (wholeStream && last < stream->sentences.size() && stream->english[last] == english)
            ++last;
        // Each sentence an <s> element: espeak-ng's module loses a mark that
        // follows the end of a sentence inside running text.
        for (std::size_t i = stream->current; i < last; ++i) {
            const auto [first, end] = stream->sentences[i];
            ssml += QStringLiteral("<s>");
            if (marks_ != Marks::Missing)
                ssml += QStringLiteral("<mark name=\"s%1\"/>").arg(i);
            ssml += escaped(QStringView(stream->text).mid(first, end - first)) + QStringLiteral("</s> ");
        }
        ssml += QStringLiteral("</speak>");
        sent_ = InFlight{-1, epoch_, stream, wholeStream, false, false, last};
        say(lock, stream->voice, ssml.toStdString(), english);
        return;
    }
}

void SpeechServer::run()
{
    Lock lock(mutex_);
    while (!stopWorker_ && failure_.empty()) {
        while (!events_.empty()) {
            const Event event = events_.front();
            events_.pop_front();
            handle(event);
        }
        if (sent_ && (sent_->epoch != epoch_ || (paused_ && sent_->stream))) {
            auto* connection = static_cast<SPDConnection*>(connection_);
            sent_.reset();
            lock.unlock();
            const int result = spd_cancel(connection);
            lock.lock();
            if (result != 0)
                failure_ = "Die Verbindung zum Sprachserver ist unterbrochen.";
            continue;
        }
        if (!sent_ && (confirmation_ || (!paused_ && (!queue_.empty() || !interjections_.empty())))) {
            sendNext(lock);
            continue;
        }
        changed_.wait(lock);
    }
    changed_.notify_all();
}

}  // namespace speech
