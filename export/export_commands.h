// The export commands: Ctrl+E saves the text as a text file and an MP3 audio book, Ctrl+Shift+E
// as a DAISY talking book, both in the folder Pagevox of the user's documents, in the
// background while speech goes on. Owns both exporters and says their outcome.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class CommandHost;
class DaisyExporter;
class Document;
class Exporter;
struct ExportRequest;

class ExportCommands : public QObject {
public:
    // recognitionLeft: "Noch N Seiten werden erkannt." while a document is still being
    // recognised, empty otherwise. helperProgram: the path of bin/pagevox-export.
    ExportCommands(CommandHost& host, const Document& document, std::function<QString()> recognitionLeft,
                   QString helperProgram, QObject* parent = nullptr);

    void ExportText();   // Ctrl+E
    void ExportDaisy();  // Ctrl+Shift+E
    // Ends both exports at once (the program closes): no outcome is said.
    void Abort();

    Exporter* exporter() const { return exporter_; }
    DaisyExporter* daisyExporter() const { return daisyExporter_; }

private:
    bool PrepareExport(ExportRequest& request);
    bool AnnounceRunning();
    void Say(const QString& text);
    void Progress(int percent);

    CommandHost& host_;
    const Document& document_;
    std::function<QString()> recognitionLeft_;
    QString helperProgram_;
    Exporter* exporter_ = nullptr;            // children of this object
    DaisyExporter* daisyExporter_ = nullptr;
};
