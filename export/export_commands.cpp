#include "export_commands.h"

#include "DaisyExporter.h"
#include "Document.h"
#include "Exporter.h"
#include "SpeechRate.h"
#include "TSpVoice.h"
#include "command_host.h"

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

const QString kWhileRecognising =
    QStringLiteral("Das Dokument wird noch erkannt. Speichern Sie es, wenn alle Seiten erkannt sind.");

}  // namespace

// The exporters' signals arrive from their timers, writer thread and helper process: each is
// guarded as a command is, so that a voice failure neither escapes nor stops the export.
ExportCommands::ExportCommands(CommandHost& host, const Document& document, std::function<QString()> recognitionLeft,
                               QString helperProgram, QObject* parent)
    : QObject(parent), host_(host), document_(document), recognitionLeft_(std::move(recognitionLeft)),
      helperProgram_(std::move(helperProgram)), exporter_(new Exporter(this)), daisyExporter_(new DaisyExporter(this))
{
    connect(exporter_, &Exporter::textSaved, this, [this](const QString& name) {
        host_.RunSlot([&] { Say(QStringLiteral("Der Text wurde als %1 gespeichert, die Audiodatei folgt.").arg(name)); });
    });
    connect(exporter_, &Exporter::audioSaved, this, [this](const QString& name) {
        host_.RunSlot([&] { Say(QStringLiteral("Die Audiodatei %1 ist fertig.").arg(name)); });
    });
    connect(exporter_, &Exporter::failed, this, [this](const QString& reason) {
        host_.RunSlot([&] { Say(QStringLiteral("Die Datei konnte nicht gespeichert werden: %1").arg(reason)); });
    });
    connect(exporter_, &Exporter::progressDue, this, [this](int percent) { host_.RunSlot([&] { Progress(percent); }); });

    connect(daisyExporter_, &DaisyExporter::saved, this, [this](const QString& name) {
        host_.RunSlot([&] { Say(QStringLiteral("Das DAISY-Hörbuch %1 ist fertig.").arg(name)); });
    });
    connect(daisyExporter_, &DaisyExporter::failed, this, [this](const QString& reason) {
        host_.RunSlot([&] { Say(QStringLiteral("Das DAISY-Hörbuch konnte nicht gespeichert werden: %1").arg(reason)); });
    });
    connect(daisyExporter_, &DaisyExporter::progressDue, this,
            [this](int percent) { host_.RunSlot([&] { Progress(percent); }); });
}

void ExportCommands::ExportText()
{
    ExportRequest request;
    if (!PrepareExport(request))
        return;
    Say(QStringLiteral("Der Text wird gespeichert."));
    exporter_->start(request);
}

void ExportCommands::ExportDaisy()
{
    ExportRequest request;
    if (!PrepareExport(request))
        return;
    Say(QStringLiteral("Das DAISY-Hörbuch wird gespeichert."));
    daisyExporter_->start(request);
}

void ExportCommands::Abort()
{
    exporter_->abort();
    daisyExporter_->abort();
}

// One helper renders at a time (two would share the one core that live speech leaves): while
// either export runs, both keys say how far it is. True when one runs.
bool ExportCommands::AnnounceRunning()
{
    const int percent = exporter_->running()        ? exporter_->percent()
                        : daisyExporter_->running() ? daisyExporter_->percent()
                                                    : -1;
    if (percent < 0)
        return false;
    Say(QStringLiteral("Die Speicherung läuft noch."));
    Say(QStringLiteral("%1 Prozent gespeichert.").arg(percent));
    return true;
}

namespace {

// The sentences of the blocks that are not plain text, as the reader counts them, and a table's
// rows as printed.
QVector<BlockSentences> BookStructure(const Document& document)
{
    QVector<BlockSentences> structure(document.blockCount());
    for (int b = 0; b < document.blockCount(); ++b) {
        const DocumentBlock& block = document.block(b);
        if (block.kind == BlockKind::Text)
            continue;
        BlockSentences& out = structure[b];
        for (int k = 0; k < block.sentences.size(); ++k) {
            out.spans.append({block.sentences.at(k).start, block.sentences.at(k).length});
            const int row = block.sentenceRows.value(k, -1);
            out.cells.append(row >= 0 ? block.cells.value(row) : QStringList());
            out.header.append(row == 0);
        }
    }
    return structure;
}

}  // namespace

// What both exports save and how: the text last recognised, spoken at the rate and with the
// voice the user hears. False, after saying why, while an export runs, while the document is
// still being recognised, or when there is nothing to save.
bool ExportCommands::PrepareExport(ExportRequest& request)
{
    if (AnnounceRunning())
        return false;
    if (const QString left = recognitionLeft_(); !left.isEmpty()) {
        host_.Announce(kWhileRecognising + QLatin1Char(' ') + left, false);
        return false;
    }
    if (document_.textBlocks().isEmpty()) {  // running heads alone are no text
        host_.Announce(
            QStringLiteral("Es gibt noch keinen Text zum Speichern. Scannen Sie zuerst eine Seite mit STRG + N."), false);
        return false;
    }
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velbrook"),
                             QStringLiteral("Pagevox"));
    request.blocks = document_.texts();  // running heads included: the text as printed
    request.printed = document_.printedTexts();
    request.structure = BookStructure(document_);
    request.pages = document_.pages();
    request.sections = document_.sections();
    request.headings = document_.headings();
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Pagevox");
    request.helperProgram = helperProgram_;
    request.voice = EspeakVoice(settings);
    request.wordsPerMinute = speech::espeakWordsPerMinute(host_.Voice().Rate());  // the rate the user hears
    request.when = QDateTime::currentDateTime();
    return true;
}

// The export's sentences are interjected: heard at the next sentence boundary of what is
// being read, before the rest of it, and kept through a stop, so that no outcome is lost
// behind a long text or dropped by the next command. A voice failure is logged.
void ExportCommands::Say(const QString& text) { host_.AnnounceBetween(text); }

// A progress report is spoken only while no text is being read (the export's own
// sentences aside) and speech is not paused: reports interjected into a text the user is
// listening to would break it up every few sentences.
void ExportCommands::Progress(int percent)
{
    if (!host_.paused() && !host_.Voice().Status().Reading)
        Say(QStringLiteral("%1 Prozent gespeichert.").arg(percent));
}
