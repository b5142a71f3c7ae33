// SplitSentences on any text (recognised or from a PDF's text layer): the sentences come in
// order, never overlap, lie inside the text, begin and end on a character that is not white
// space, and together hold every character that is not white space.
#include "fuzz_qt.h"
#include "sentence_splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    const QVector<SentenceSpan> spans = SplitSentences(text);
    qsizetype covered = 0;
    for (const SentenceSpan& s : spans) {
        FUZZ_CHECK(s.start >= covered && s.length > 0 && s.start + s.length <= text.size());
        FUZZ_CHECK(!text.at(s.start).isSpace() && !text.at(s.start + s.length - 1).isSpace());
        for (qsizetype i = covered; i < s.start; ++i)
            FUZZ_CHECK(text.at(i).isSpace());
        covered = s.start + s.length;
    }
    for (qsizetype i = covered; i < text.size(); ++i)
        FUZZ_CHECK(text.at(i).isSpace());
    return 0;
}
