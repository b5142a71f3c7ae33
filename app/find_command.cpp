// Finding a word (Ctrl+F) and the next match (F3): reading starts at the sentence holding the
// next match after the one being heard, the page named first when it changes.
#include "main.h"

#include "TextSearch.h"

#include <QAccessible>
#include <QInputDialog>
#include <QLineEdit>

namespace {
const QString kFindPrompt = QStringLiteral("Bitte geben Sie den Suchbegriff ein und drücken Sie Eingabe.");
const QString kNotFound = QStringLiteral("Der Begriff wurde nicht gefunden.");
const QString kWrapped = QStringLiteral("Suche am Anfang fortgesetzt.");
const QString kNoTextYet = QStringLiteral("Es wurde noch kein Text gelesen.");
}  // namespace

void TMainFM::acFindExecute()
{
    if (document_.isEmpty()) {
        Interject(kNoTextYet);
        return;
    }
    QString term;
    {
        InputStopGuard stop(*this);
        StopSpeech();
        Announce(kFindPrompt, false);
        term = AskSearchTerm();
    }
    if (term.trimmed().isEmpty())
        return;
    // Without a screen reader nobody has echoed the typing: the term is said back.
    if (!QAccessible::isActive())
        Announce(term, false);
    searchTerm_ = term;
    FindAndRead();
}

void TMainFM::acFindNextExecute()
{
    if (searchTerm_.isEmpty()) {
        acFindExecute();
        return;
    }
    if (document_.isEmpty()) {
        Interject(kNoTextYet);
        return;
    }
    FindAndRead();
}

void TMainFM::FindAndRead()
{
    const std::optional<SearchHit> hit = FindNext(document_, searchTerm_, reader_.position());
    if (!hit) {
        StopSpeech();
        Announce(kNotFound, false);
        if (Recognising())
            Announce(RecognitionLeft(), false);  // the term may be on a page still being recognised
        return;
    }
    StopSpeech();
    if (hit->wrapped)
        Announce(kWrapped, false);
    const int pageBefore = reader_.page();
    reader_.setPosition(hit->position);
    ReadFromPosition(reader_.page() != pageBefore, true);
}

// The modal text prompt; empty when cancelled or when the window is closing.
QString TMainFM::AskSearchTerm()
{
    if (closing_)
        return QString();
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FindInput"));
    dialog.setWindowTitle(QStringLiteral("Suchen"));
    dialog.setLabelText(QStringLiteral("Suchbegriff"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setAccessibleName(QStringLiteral("Suchen"));
    const QString term = dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
    RegainFocus();
    return term;
}
