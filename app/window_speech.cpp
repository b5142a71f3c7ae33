// The window as the commands' voice: every message is logged and spoken through here.
#include "main.h"

#include "speech_control.h"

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

}  // namespace

void TMainFM::Announce(const QString& text, bool wait)
{
    LogMemo->appendPlainText(text);
    ShowOnBraille(text);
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

void TMainFM::Log(const QString& line)
{
    LogMemo->appendPlainText(line);
    ShowOnBraille(line);
}

// Logged now and spoken at once, before the rest of what is being spoken; the sentence
// that was being heard then starts again. Works under the input stop too.
void TMainFM::Interject(const QString& text)
{
    if (closing_)
        return;
    LogMemo->appendPlainText(text);
    ShowOnBraille(text);
    try {
        Speech->SetRate(Speech->Rate(), text);
    } catch (const std::exception& e) {
        LogMemo->appendPlainText(QStringLiteral("Speak Error: ") + QString::fromUtf8(e.what()));
    }
}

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
    speech_->Resume();
    for (;;) {
        Speech->Skip(kSentence, INT_MAX);
        const int current = Speech->Status().CurrentStreamNumber;
        const int last = Speech->Status().LastStreamNumberQueued;
        if (current == last)
            break;
    }
}

bool TMainFM::paused() const { return speech_ && speech_->paused(); }
