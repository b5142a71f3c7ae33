// DAISY talking book (Ctrl+Shift+E): saves what was last recognised as a DAISY 2.02 book,
// full text and full audio, in a folder of its own in the folder Pagevox of the user's
// documents, in the background, with the same spoken course as the export (Ctrl+E).
#include "main.h"

#include "DaisyExporter.h"
#include "Exporter.h"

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
    ExportRequest request;
    if (!PrepareExport(request))
        return;
    AnnounceExport(QStringLiteral("Das DAISY-Hörbuch wird gespeichert."));
    daisyExporter_->start(request);
}
