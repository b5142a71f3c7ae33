// Opening a document (Ctrl+O, a file handed over by a later start, the program's command line):
// the file is opened in the engine and read by the reading session while it is recognised.
#pragma once

#include <QString>

class CommandHost;
class ReadingSession;
struct EngineSession;

class OpenCommand {
public:
    OpenCommand(CommandHost& host, EngineSession& engine, ReadingSession& session);

    // Ctrl+O: the files are read out and the one chosen is opened.
    void Execute();
    // A file handed over by a later start of the program.
    void OpenHanded(const QString& path);
    // Opens the file and reads it (the caller holds the input stop). On failure the text and
    // the document being recognised stay as they were.
    void OpenDocument(const QString& path);

private:
    void SelectFile();

    CommandHost& host_;
    EngineSession& engine_;
    ReadingSession& session_;
};
