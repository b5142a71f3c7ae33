// DAISY talking book (Ctrl+Shift+E): saves what was last recognised as a DAISY 2.02 book,
// full text and full audio, in a folder of its own in the folder Pagevox of the user's
// documents, in the background, with the same spoken course as the export (Ctrl+E).
#include "main.h"

#include "DaisyExporter.h"
#include "Exporter.h"
#include "SpeechRate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The voice for espeak-ng; with the speech server the book gets the German voice, as the
// MP3 does.
QString BookVoice(const QSettings& settings)
{
    if (settings.value(QStringLiteral("Speech/Output")).toString() == QLatin1String("speech-dispatcher"))
        return {};
    return settings.value(QStringLiteral("Speech/Voice")).toString();
}

}  // namespace

void TMainFM::ConnectDaisyExporter()
{
    daisyExporter_ = new DaisyExporter(this);
    connect(daisyExporter_, &DaisyExporter::saved, this, [this](const QString& name) {
        RunSlot([&] { AnnounceExport(QStringLiteral("Das DAISY-Hörbuch %1 ist fertig.").arg(name)); });
    });
    connect(daisyExporter_, &DaisyExporter::failed, this, [this](const QString& reason) {
        RunSlot([&] {
            AnnounceExport(QStringLiteral("Das DAISY-Hörbuch konnte nicht gespeichert werden: %1").arg(reason));
        });
    });
    connect(daisyExporter_, &DaisyExporter::progressDue, this,
            [this](int percent) { RunSlot([&] { ExportProgress(percent); }); });
}

void TMainFM::acDaisyExportExecute()
{
    // One helper renders at a time: two would share the one core that live speech leaves.
    if (AnnounceExportRunning())
        return;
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
    request.voice = BookVoice(settings);
    request.wordsPerMinute = speech::espeakWordsPerMinute(Speech->Rate());  // the rate the user hears
    request.when = QDateTime::currentDateTime();
    AnnounceExport(QStringLiteral("Das DAISY-Hörbuch wird gespeichert."));
    daisyExporter_->start(request);
}
