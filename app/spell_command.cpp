// Spelling the word being heard (Ctrl+Z): letter by letter, and pressed again within a second,
// with the spelling alphabet. Reading stops at the word's sentence; Ctrl+L reads on from it.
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
    const bool again = lastSpell_.isValid() && lastSpell_.elapsed() < kSpellAgainMs;
    lastSpell_.start();
    // The reader keeps its sentence and its word when reading stops.
    const QString word = reader_.currentWord();
    StopSpeech();
    SavePosition();
    if (!word.isEmpty())
        Announce(SpellWord(word, again ? Spelling::Alphabet : Spelling::Letters), false);
}
