// Export (Ctrl+E): saves what was last recognised as a text file and as an MP3 audio book
// in the folder Pagevox of the user's documents, in the background, while speech goes on.
#include "main.h"

#include "Exporter.h"
#include "SpeechRate.h"

#include <QCoreApplication>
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

void TMainFM::ConnectExporter()
{
    exporter_ = new Exporter(this);
    connect(exporter_, &Exporter::textSaved, this, [this](const QString& name) {
        AnnounceExport(QStringLiteral("Der Text wurde als %1 gespeichert, die Audiodatei folgt.").arg(name));
    });
    connect(exporter_, &Exporter::audioSaved, this,
            [this](const QString& name) { AnnounceExport(QStringLiteral("Die Audiodatei %1 ist fertig.").arg(name)); });
    connect(exporter_, &Exporter::failed, this, [this](const QString& reason) {
        AnnounceExport(QStringLiteral("Die Datei konnte nicht gespeichert werden: %1").arg(reason));
    });
    connect(exporter_, &Exporter::progressDue, this, [this](int percent) { ExportProgress(percent); });
}

void TMainFM::acExportExecute()
{
    if (exporter_->running()) {
        Announce(QStringLiteral("Die Speicherung läuft noch."), false);
        return;
    }
    if (TextBuffer.isEmpty()) {
        Announce(QStringLiteral("Es gibt noch keinen Text zum Speichern. Scannen Sie zuerst eine Seite mit STRG + N."),
                 false);
        return;
    }
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velbrook"),
                             QStringLiteral("Pagevox"));
    ExportRequest request;
    request.blocks = TextBuffer;
    request.pages = TextBufferPages;
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Pagevox");
    request.helperProgram =
        ExportHelperPathFor(executablePath_.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath_);
    request.voice = EspeakVoice(settings);
    request.wordsPerMinute = speech::espeakWordsPerMinute(Speech->Rate());  // the rate the user hears
    request.when = QDateTime::currentDateTime();
    AnnounceExport(QStringLiteral("Der Text wird gespeichert."));
    exporter_->start(request);
}

// The export's sentences are queued like every announcement, without waiting.
void TMainFM::AnnounceExport(const QString& text)
{
    Announce(text, false);
    exportStream_ = Speech->Status().LastStreamNumberQueued;
}

// A progress report is spoken only while the voice is silent or saying the export's own
// last sentence: reports queued behind a text the user is listening to would pile up and
// be stale by the time they were heard.
void TMainFM::ExportProgress(int percent)
{
    const TSpVoiceStatus status = Speech->Status();
    bool quiet = status.CurrentStreamNumber == status.LastStreamNumberQueued;
    if (quiet && status.LastStreamNumberQueued != exportStream_) {
        try {
            quiet = Speech->WaitUntilDone(0);
        } catch (const std::exception&) {
            quiet = true;  // no audio: the report still goes to the log
        }
    }
    if (quiet)
        AnnounceExport(QStringLiteral("%1 Prozent gespeichert.").arg(percent));
}
