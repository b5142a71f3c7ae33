// The words espeak-ng reports while it synthesises (espeakEVENT_WORD): where each stands in
// the text it was given and where its sound begins. Plain C++ over espeak-ng's events, shared
// by the voice and the export helper.
#pragma once

#include "WordMark.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <vector>

namespace speech {

// Appends the word events of an event list (as espeak-ng hands it to its synthesis callback)
// to `words`: code points counted from `codePointOrigin`, samples from `sampleOrigin` (the
// samples delivered before the synthesis call began).
inline void TakeWords(const espeak_EVENT* events, std::vector<WordMark>& words, std::size_t sampleOrigin = 0,
                      int codePointOrigin = 0)
{
    for (const espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e)
        if (e->type == espeakEVENT_WORD)  // text_position counts from 1
            words.push_back({sampleOrigin + std::size_t(std::max(0, e->sample)),
                             codePointOrigin + std::max(0, e->text_position - 1), std::max(0, e->length)});
}

}  // namespace speech
