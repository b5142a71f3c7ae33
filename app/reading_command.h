// The reading keys that ask before they move: Ctrl+G's page prompt, Ctrl+F's search prompt and
// F3, and Ctrl+Z's spelling. The moves, and following the voice, are the reading session's.
#pragma once

#include <QString>

class CommandHost;
class ReadingSession;

class ReadingCommands {
public:
    ReadingCommands(CommandHost& host, ReadingSession& session) : host_(host), session_(session) {}

    void GoToPage();   // Ctrl+G
    void Find();       // Ctrl+F
    void FindNext();   // F3
    void Spell();      // Ctrl+Z

private:
    QString AskSearchTerm();

    CommandHost& host_;
    ReadingSession& session_;
    QString searchTerm_;  // the last term searched for, for F3
};
