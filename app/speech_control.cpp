#include "speech_control.h"

#include "reading_session.h"

#include "ClientRoutines.h"
#include "SpeechRate.h"
#include "TSpVoice.h"
#include "command_host.h"

namespace {

const QString kSentence = QStringLiteral("Sentence");
const QString kRateSetting = QStringLiteral("Speech/Rate");
const QString kVoiceSetting = QStringLiteral("Speech/Voice");
const QString kOutputSetting = QStringLiteral("Speech/Output");

// Ctrl+B within this time of the one before goes a further sentence back; so
// does a Ctrl+B this early in a sentence.
constexpr qint64 kBackAgainMs = 1000;
constexpr int kSentenceBeginMs = 500;

}  // namespace

void SpeechControl::Pause()
{
    if (isPause)
        return;
    isPause = true;
    host_.Voice().Pause();
}

void SpeechControl::Resume()
{
    if (!isPause)
        return;
    host_.Voice().Resume();
    isPause = false;
}

// A skip may use up what the reader handed the voice ahead: it gets more.
void SpeechControl::SkipForward()
{
    host_.Voice().Skip(kSentence, 1);
    session_.FeedReading();
}

void SpeechControl::Stop()
{
    session_.ForgetAwaitedPage();  // a page being waited for is not read when it comes
    host_.SetReadingMode(false);
    host_.StopSpeech();
    host_.Announce(QStringLiteral("Das Vorlesen wurde gestoppt"), false);
    host_.SetReadingMode(true);
}

// Rate, voice and output the user chose, from the settings file; what is missing or
// unreadable there leaves the voice's defaults.
void SpeechControl::LoadSettings()
{
    const auto setting = [](const QString& name) { return ReadRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, name); };
    TSpVoice& voice = host_.Voice();
    if (setting(kOutputSetting) == QLatin1String("speech-dispatcher"))
        voice.SetOutput(TSpVoice::Output::SpeechServer);
    bool ok = false;
    const int rate = setting(kRateSetting).toInt(&ok);
    voice.SetRate(ok ? speech::validRatePercent(rate) : speech::kNormalRatePercent);
    voice.SetVoice(setting(kVoiceSetting));
}

void SpeechControl::Faster()
{
    const int now = host_.Voice().Rate();
    const int next = speech::fasterRatePercent(now);
    ChangeRate(next, next == now ? QStringLiteral("schnellste Stufe") : QStringLiteral("schneller"));
}

void SpeechControl::Slower()
{
    const int now = host_.Voice().Rate();
    const int next = speech::slowerRatePercent(now);
    ChangeRate(next, next == now ? QStringLiteral("langsamste Stufe") : QStringLiteral("langsamer"));
}

// The confirmation is logged once and spoken at the new rate before the sentence that
// was interrupted starts again; nothing else is logged or queued anew.
void SpeechControl::ChangeRate(int percent, const QString& confirmation)
{
    host_.Log(confirmation);
    TSpVoice& voice = host_.Voice();
    const bool changed = percent != voice.Rate();
    voice.SetRate(percent, confirmation);
    if (changed && !WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kRateSetting, percent))
        host_.Announce(kSettingsNotSaved, false);
}

// Ctrl+B, one sentence back: the sentence being spoken starts again; early in a sentence,
// or pressed again at once, the sentence before it does.
void SpeechControl::Back()
{
    const bool again = lastBack_.isValid() && lastBack_.elapsed() < kBackAgainMs;
    const bool early = host_.Voice().Status().SentenceElapsedMs < kSentenceBeginMs;
    host_.Voice().Skip(kSentence, again || early ? -1 : 0);
    lastBack_.start();
}
