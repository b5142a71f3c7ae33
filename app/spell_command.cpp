// Spelling the word being heard (Ctrl+Z): letter by letter, and pressed again within a second
// for the same word, with the spelling alphabet. Reading stops at the word's sentence; Ctrl+L reads on from it.
#include "main.h"

#include "spelling.h"

namespace {
const QString kNoTextYet = QStringLiteral("Es wurde noch kein Text gelesen.");
constexpr qint64 kSpellAgainMs = 1000;
}  // namespace

void TMainFM::acSpellExecute()
{
    if (document_.isEmpty()) {
        Interject(kNoTextYet);
        return;
    }
    // The reader keeps its sentence and its word when reading stops. The same word asked for
    // again within a second is spelled with the alphabet.
    const QString word = reader_.currentWord();
    const bool again = lastSpell_.isValid() && lastSpell_.elapsed() < kSpellAgainMs && word == lastSpelled_;
    lastSpell_.start();
    lastSpelled_ = word;
    StopSpeech();
    SavePosition();
    if (!word.isEmpty())
        Announce(SpellWord(word, again ? Spelling::Alphabet : Spelling::Letters), false);
}
