// Export (Ctrl+E): saves what was last recognised as a text file and as an MP3 audio book
// in the folder Pagevox of the user's documents, in the background, while speech goes on.
#include "main.h"

#include "DaisyExporter.h"
#include "Exporter.h"
#include "SpeechRate.h"
#include "document_messages.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QDateTime>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The voice for espeak-ng; a speech server's voice names mean nothing to it, so with the
// server the file gets the German voice.
QString EspeakVoice(const QSettings& settings)
{
    if (settings.value(QStringLiteral("Speech/Output")).toString() == QLatin1String("speech-dispatcher"))
        return {};
    return settings.value(QStringLiteral("Speech/Voice")).toString();
}

}  // namespace

// The exporter's signals arrive from its timer, its writer thread and its helper
// process: each is guarded as a command is, so that a voice failure neither escapes nor
// stops the export.
void TMainFM::ConnectExporter()
{
    exporter_ = new Exporter(this);
    connect(exporter_, &Exporter::textSaved, this, [this](const QString& name) {
        RunSlot([&] {
            AnnounceExport(QStringLiteral("Der Text wurde als %1 gespeichert, die Audiodatei folgt.").arg(name));
        });
    });
    connect(exporter_, &Exporter::audioSaved, this, [this](const QString& name) {
        RunSlot([&] { AnnounceExport(QStringLiteral("Die Audiodatei %1 ist fertig.").arg(name)); });
    });
    connect(exporter_, &Exporter::failed, this, [this](const QString& reason) {
        RunSlot([&] { AnnounceExport(QStringLiteral("Die Datei konnte nicht gespeichert werden: %1").arg(reason)); });
    });
    connect(exporter_, &Exporter::progressDue, this, [this](int percent) { RunSlot([&] { ExportProgress(percent); }); });
}

// One helper renders at a time (two would share the one core that live speech leaves): while
// either export runs, both keys say how far it is. True when one runs.
bool TMainFM::AnnounceExportRunning()
{
    const int percent = exporter_->running()        ? exporter_->percent()
                        : daisyExporter_->running() ? daisyExporter_->percent()
                                                    : -1;
    if (percent < 0)
        return false;
    AnnounceExport(QStringLiteral("Die Speicherung läuft noch."));
    AnnounceExport(QStringLiteral("%1 Prozent gespeichert.").arg(percent));
    return true;
}

void TMainFM::acExportExecute()
{
    ExportRequest request;
    if (!PrepareExport(request))
        return;
    AnnounceExport(QStringLiteral("Der Text wird gespeichert."));
    exporter_->start(request);
}

// What both exports (Ctrl+E, Ctrl+Shift+E) save and how: the text last recognised, spoken at
// the rate and with the voice the user hears. False, after saying why, while an export runs or
// when there is nothing to save.
bool TMainFM::PrepareExport(ExportRequest& request)
{
    if (AnnounceExportRunning())
        return false;
    if (session_->recognising()) {
        Announce(ExportWhileRecognisingSentence() + QLatin1Char(' ') + session_->recognitionLeft(), false);
        return false;
    }
    if (session_->textBuffer().isEmpty()) {
        Announce(QStringLiteral("Es gibt noch keinen Text zum Speichern. Scannen Sie zuerst eine Seite mit STRG + N."),
                 false);
        return false;
    }
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velbrook"),
                             QStringLiteral("Pagevox"));
    const Document& document = session_->document();
    request.blocks = document.texts();  // running heads included: the text as printed
    request.pages = document.pages();
    request.headings = document.headings();
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Pagevox");
    request.helperProgram =
        ExportHelperPathFor(executablePath_.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath_);
    request.voice = EspeakVoice(settings);
    request.wordsPerMinute = speech::espeakWordsPerMinute(Speech->Rate());  // the rate the user hears
    request.when = QDateTime::currentDateTime();
    return true;
}

// The export's sentences are interjected: heard at the next sentence boundary of what is
// being read, before the rest of it, and kept through a stop, so that no outcome is lost
// behind a long text or dropped by the next command. A voice failure is logged.
void TMainFM::AnnounceExport(const QString& text) { AnnounceBetween(text); }

// A progress report is spoken only while no text is being read (the export's own
// sentences aside) and speech is not paused: reports interjected into a text the user is
// listening to would break it up every few sentences.
void TMainFM::ExportProgress(int percent)
{
    if (!isPause && !Speech->Status().Reading)
        AnnounceExport(QStringLiteral("%1 Prozent gespeichert.").arg(percent));
}
