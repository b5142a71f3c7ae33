#include "reading_command.h"

#include "command_host.h"
#include "number_prompt.h"
#include "reading_session.h"
#include "spelling.h"

#include <QAccessible>
#include <QInputDialog>
#include <QLineEdit>

namespace {
const QString kNoText = QStringLiteral("Es wurde noch kein Text gelesen.");
const QString kPagePrompt = QStringLiteral("Bitte geben Sie die Seitennummer ein und drücken Sie Eingabe.");
// For a file without printed pages, read in sections.
const QString kSectionPrompt = QStringLiteral("Bitte geben Sie die Abschnittsnummer ein und drücken Sie Eingabe.");
const QString kFindPrompt = QStringLiteral("Bitte geben Sie den Suchbegriff ein und drücken Sie Eingabe.");
}  // namespace

void ReadingCommands::GoToPage()
{
    if (!session_.CanGoToPage())
        return;
    InputStopGuard stop(host_);
    host_.StopSpeech();
    const bool sections = session_.document().sections();
    host_.Announce(sections ? kSectionPrompt : kPagePrompt, false);
    QString answer;
    if (!host_.closing()) {
        answer = AskNumberPrompt(host_.dialogParent(), QStringLiteral("PageInput"), session_.document().pageNoun());
        host_.RegainFocus();
    }
    // Pages count from 1; 0 is taken as the first page.
    const NumberChoice choice = ChooseByNumber(answer, session_.document().pageCount() + 1);
    if (choice.index < 0) {
        if (!choice.refusal.isEmpty())
            host_.Announce(choice.refusal, false);
        return;
    }
    session_.GoToPage(choice.index);
}

// Reading starts at the sentence holding the next match after the one being heard, the page
// named first when it changes.
void ReadingCommands::Find()
{
    if (session_.document().isEmpty()) {
        host_.Interject(kNoText);
        return;
    }
    QString term;
    {
        InputStopGuard stop(host_);
        host_.StopSpeech();
        host_.Announce(kFindPrompt, false);
        term = AskSearchTerm();
    }
    if (term.trimmed().isEmpty())
        return;
    // Without a screen reader nobody has echoed the typing: the term is said back.
    if (!QAccessible::isActive())
        host_.Announce(term, false);
    searchTerm_ = term;
    session_.FindAndRead(searchTerm_);
}

void ReadingCommands::FindNext()
{
    if (searchTerm_.isEmpty()) {
        Find();
        return;
    }
    session_.FindAndRead(searchTerm_);
}

// The modal text prompt; empty when cancelled or when the window is closing.
QString ReadingCommands::AskSearchTerm()
{
    if (host_.closing())
        return QString();
    QInputDialog dialog(host_.dialogParent());
    dialog.setObjectName(QStringLiteral("FindInput"));
    dialog.setWindowTitle(QStringLiteral("Suchen"));
    dialog.setLabelText(QStringLiteral("Suchbegriff"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setAccessibleName(QStringLiteral("Suchen"));
    const QString term = dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
    host_.RegainFocus();
    return term;
}

// Letter by letter, and pressed again within a second for the same word, with the spelling
// alphabet. Reading stops at the word's sentence; Ctrl+L reads on from it.
void ReadingCommands::Spell()
{
    if (session_.document().isEmpty()) {
        host_.Interject(kNoText);
        return;
    }
    bool again = false;
    const QString word = session_.WordToSpell(again);
    if (!word.isEmpty())
        host_.Announce(SpellWord(word, again ? Spelling::Alphabet : Spelling::Letters), false);
}
