// Announcements and speech control: every message is logged and spoken through here.
#include "main.h"

#include "ClientRoutines.h"
#include "SpeechRate.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

#include <climits>

namespace {

// The text without leading and trailing characters of code 32 or below.
QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

const QString kSentence = QStringLiteral("Sentence");
const QString kRateSetting = QStringLiteral("Speech/Rate");
const QString kVoiceSetting = QStringLiteral("Speech/Voice");
const QString kOutputSetting = QStringLiteral("Speech/Output");

// Ctrl+B within this time of the one before goes a further sentence back; so
// does a Ctrl+B this early in a sentence.
constexpr qint64 kBackAgainMs = 1000;
constexpr int kSentenceBeginMs = 500;

}  // namespace

void TMainFM::Announce(const QString& text, bool wait)
{
    LogMemo->appendPlainText(text);
    SpeakText(text, wait);
}

// Logged, and spoken at the next sentence boundary of whatever is being read, before its rest;
// a stop does not drop it.
void TMainFM::AnnounceBetween(const QString& text)
{
    Log(text);
    try {
        Speech->Interject(text);
    } catch (const std::exception& e) {
        LogMemo->appendPlainText(QStringLiteral("Speak Error: ") + QString::fromUtf8(e.what()));
    }
}

// Logged now and spoken at once, before the rest of what is being spoken; the sentence
// that was being heard then starts again. Works under the input stop too.
void TMainFM::Interject(const QString& text)
{
    if (closing_)
        return;
    LogMemo->appendPlainText(text);
    try {
        Speech->SetRate(Speech->Rate(), text);
    } catch (const std::exception& e) {
        LogMemo->appendPlainText(QStringLiteral("Speak Error: ") + QString::fromUtf8(e.what()));
    }
}

void TMainFM::Log(const QString& line) { LogMemo->appendPlainText(line); }

// A speech failure is logged, not spoken, and the caller carries on as if the text had
// been spoken.
void TMainFM::SpeakText(const QString& text, bool wait)
{
    try {
        if (trimControls(text).isEmpty())
            return;
        Speech->Speak(text, TSpVoice::SVSFlagsAsync);
        Speech->setSynchronousSpeakTimeout(1);
        if (wait)
            Speech->WaitUntilDone(-1);
        QCoreApplication::processEvents();
    } catch (const std::exception& e) {
        LogMemo->appendPlainText(QStringLiteral("Speak Error: ") + QString::fromUtf8(e.what()));
    }
}

void TMainFM::WaitForSpeech()
{
    try {
        Speech->WaitUntilDone(-1);
        QCoreApplication::processEvents();
    } catch (const std::exception& e) {
        LogMemo->appendPlainText(QStringLiteral("Speak Error: ") + QString::fromUtf8(e.what()));
    }
}

// Drops everything spoken or queued: resumes a pause, then skips whole streams until the
// current one is the last queued.
void TMainFM::StopSpeech()
{
    session_->StopReading();
    if (isPause)
        acResumeExecute();
    for (;;) {
        Speech->Skip(kSentence, INT_MAX);
        const int current = Speech->Status().CurrentStreamNumber;
        const int last = Speech->Status().LastStreamNumberQueued;
        if (current == last)
            break;
    }
}

void TMainFM::PauseSpeech() { Speech->Pause(); }

void TMainFM::ResumeSpeech() { Speech->Resume(); }

void TMainFM::SkipSentences(int count) { Speech->Skip(kSentence, count); }

void TMainFM::acPauseExecute()
{
    if (isPause)
        return;
    isPause = true;
    PauseSpeech();
}

void TMainFM::acResumeExecute()
{
    if (!isPause)
        return;
    ResumeSpeech();
    isPause = false;
}

// A skip may use up what the reader handed the voice ahead: it gets more.
void TMainFM::acVorspulenExecute()
{
    SkipSentences(1);
    session_->FeedReading();
}

void TMainFM::acStopSpeechTextExecute()
{
    session_->ForgetAwaitedPage();  // a page being waited for is not read when it comes
    SetReadingMode(false);
    StopSpeech();
    Announce(QStringLiteral("Das Vorlesen wurde gestoppt"), false);
    SetReadingMode(true);
}

void TMainFM::SpeechSentence() { QCoreApplication::processEvents(); }

// Rate, voice and output the user chose, from the settings file; what is missing or
// unreadable there leaves the voice's defaults.
void TMainFM::LoadSpeechSettings()
{
    const auto setting = [](const QString& name) { return ReadRegString(RegRoot::HKEY_CURRENT_USER, kSettingsKey, name); };
    if (setting(kOutputSetting) == QLatin1String("speech-dispatcher"))
        Speech->SetOutput(TSpVoice::Output::SpeechServer);
    bool ok = false;
    const int rate = setting(kRateSetting).toInt(&ok);
    Speech->SetRate(ok ? speech::validRatePercent(rate) : speech::kNormalRatePercent);
    Speech->SetVoice(setting(kVoiceSetting));
}

void TMainFM::acFasterExecute()
{
    const int now = Speech->Rate();
    const int next = speech::fasterRatePercent(now);
    ChangeRate(next, next == now ? QStringLiteral("schnellste Stufe") : QStringLiteral("schneller"));
}

void TMainFM::acSlowerExecute()
{
    const int now = Speech->Rate();
    const int next = speech::slowerRatePercent(now);
    ChangeRate(next, next == now ? QStringLiteral("langsamste Stufe") : QStringLiteral("langsamer"));
}

// The confirmation is logged once and spoken at the new rate before the sentence that
// was interrupted starts again; nothing else is logged or queued anew.
void TMainFM::ChangeRate(int percent, const QString& confirmation)
{
    LogMemo->appendPlainText(confirmation);
    const bool changed = percent != Speech->Rate();
    Speech->SetRate(percent, confirmation);
    if (changed && !WriteRegInteger(RegRoot::HKEY_CURRENT_USER, kSettingsKey, kRateSetting, percent))
        Announce(kSettingsNotSaved, false);
}

// Ctrl+B, one sentence back: the sentence being spoken starts again; early in a sentence,
// or pressed again at once, the sentence before it does.
void TMainFM::acCancelSpeakExecute()
{
    const bool again = lastBack_.isValid() && lastBack_.elapsed() < kBackAgainMs;
    const bool early = Speech->Status().SentenceElapsedMs < kSentenceBeginMs;
    SkipSentences(again || early ? -1 : 0);
    lastBack_.start();
}
