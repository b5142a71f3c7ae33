// The reading model: a document of pages and blocks, the cursor's moves at both ends, and
// the cursor following the voice through what it planned.
#include "Document.h"
#include "Reader.h"
#include "running_heads.h"

#include <gtest/gtest.h>

namespace {

// Blocks given as (page, text).
Document makeDocument(std::initializer_list<std::pair<int, const char*>> blocks, int pages = 0)
{
    Document document;
    document.reset(QStringLiteral("test"));
    for (const auto& [page, text] : blocks)
        document.addBlock(QString::fromUtf8(text), page);
    document.setPageCount(pages);
    return document;
}

struct FakeClock {
    qint64 ms = 100000;
    Reader::Clock clock() { return [this] { return ms; }; }
};

// Three pages: page 1 two blocks, page 2 empty of text, page 3 one block; five pages in all.
Document threePages()
{
    return makeDocument({{1, "Erster Satz. Zweiter Satz."}, {1, "Dritter Satz."}, {3, "Vierter Satz. Fünfter Satz."}}, 5);
}

TEST(Document, BlocksKnowTheirPagesAndSentences)
{
    const Document document = threePages();
    EXPECT_EQ(document.blockCount(), 3);
    EXPECT_EQ(document.pageCount(), 5);
    EXPECT_EQ(document.pages(), (QVector<int>{1, 1, 3}));
    EXPECT_EQ(document.texts().at(1), QStringLiteral("Dritter Satz."));
    EXPECT_EQ(document.sentenceCount(0), 2);
    EXPECT_EQ(document.sentenceAt(0, 0), 0);
    EXPECT_EQ(document.sentenceAt(0, 13), 1);
    EXPECT_EQ(document.firstBlockFrom(2), 2);
    EXPECT_EQ(document.firstBlockFrom(4), -1);
    EXPECT_EQ(document.blocksOnPage(1), 2);
    EXPECT_EQ(document.indexOnPage(1), 1);
    EXPECT_EQ(document.indexOnPage(2), 0);
}

TEST(Document, EmptyBlocksAreLeftOutAndPagesNeverGoBack)
{
    const Document document = makeDocument({{2, "Text"}, {1, "  \r\n "}, {1, "Mehr"}});
    EXPECT_EQ(document.blockCount(), 2);
    EXPECT_EQ(document.pages(), (QVector<int>{2, 2}));
    EXPECT_EQ(document.sentenceCount(0), 1);  // no closing mark: still one sentence
}

TEST(Reader, MovesAtBothEndsLeaveThePositionAlone)
{
    const Document document = threePages();
    FakeClock time;
    Reader reader(document, time.clock());

    EXPECT_EQ(reader.previousSentence(), ReaderMove::AtStart);
    EXPECT_EQ(reader.previousPage(), ReaderMove::AtStart);
    EXPECT_EQ(reader.previousParagraph(), ReaderMove::AtStart);  // in its first seconds
    EXPECT_EQ(reader.position(), (ReadingPosition{0, 0}));

    reader.setPosition({2, 1});
    EXPECT_EQ(reader.nextSentence(), ReaderMove::AtEnd);
    EXPECT_EQ(reader.nextParagraph(), ReaderMove::AtEnd);
    EXPECT_EQ(reader.nextPage(), ReaderMove::AtEnd);
    EXPECT_EQ(reader.goToPage(4), ReaderMove::AtEnd);
    EXPECT_EQ(reader.position(), (ReadingPosition{2, 1}));

    const Document empty;
    Reader none(empty);
    EXPECT_EQ(none.nextPage(), ReaderMove::NoText);
    EXPECT_EQ(none.whereAmI(), QString());
}

TEST(Reader, SentencesAndParagraphsAcrossBlocks)
{
    const Document document = threePages();
    FakeClock time;
    Reader reader(document, time.clock());
    EXPECT_EQ(reader.nextSentence(), ReaderMove::Moved);
    EXPECT_EQ(reader.nextSentence(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{1, 0}));
    EXPECT_EQ(reader.previousSentence(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{0, 1}));

    reader.setPosition({2, 1});
    time.ms += 10000;  // well into the paragraph: back to its start
    EXPECT_EQ(reader.previousParagraph(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{2, 0}));
    time.ms += 500;  // pressed again at once: the paragraph before
    EXPECT_EQ(reader.previousParagraph(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{1, 0}));
    EXPECT_EQ(reader.nextParagraph(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{2, 0}));
}

TEST(Reader, PagesSkipPagesWithoutText)
{
    const Document document = threePages();
    Reader reader(document);
    EXPECT_EQ(reader.nextPage(), ReaderMove::Moved);
    EXPECT_EQ(reader.page(), 3);
    EXPECT_EQ(reader.whereAmI(), QStringLiteral("Seite 3 von 5, Absatz 1 von 1."));
    EXPECT_EQ(reader.previousPage(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{0, 0}));
    EXPECT_EQ(reader.goToPage(2), ReaderMove::Moved);  // no text on 2: the next that has some
    EXPECT_EQ(reader.page(), 3);
    reader.setPosition({1, 0});
    EXPECT_EQ(reader.whereAmI(), QStringLiteral("Seite 1 von 5, Absatz 2 von 2."));
}

TEST(Reader, PagesOfOneBlockEach)
{
    const Document document = makeDocument({{1, "Eins."}, {2, "Zwei."}, {3, "Drei."}});
    Reader reader(document);
    EXPECT_EQ(reader.goToPage(2), ReaderMove::Moved);
    EXPECT_EQ(reader.whereAmI(), QStringLiteral("Seite 2 von 3, Absatz 1 von 1."));
    EXPECT_EQ(reader.nextPage(), ReaderMove::Moved);
    EXPECT_EQ(reader.nextPage(), ReaderMove::AtEnd);
    EXPECT_EQ(reader.page(), 3);
}

TEST(Reader, ATextOfOnePageNamesOnlyTheParagraph)
{
    const Document document = makeDocument({{1, "A."}, {1, "B."}, {1, "C."}, {1, "D."}, {1, "E."}});
    Reader reader(document);
    reader.setPosition({1, 0});
    EXPECT_EQ(reader.whereAmI(), QStringLiteral("Absatz 2 von 5."));
}

// Hands out everything planned, as the voice would number it.
QStringList speakAll(Reader& reader, int& stream)
{
    QStringList spoken;
    while (reader.hasMoreToSpeak()) {
        const Utterance u = reader.nextUtterance();
        reader.queued(++stream, u);
        spoken.append(u.text);
    }
    return spoken;
}

TEST(Reader, PlansFromASentenceWithPageNamesAndFollowsTheVoice)
{
    const Document document = threePages();
    Reader reader(document);
    reader.setPosition({0, 1});
    reader.startReading(true);
    int stream = 10;
    const QStringList spoken = speakAll(reader, stream);
    EXPECT_EQ(spoken, (QStringList{"Seite 1", "Zweiter Satz.", "Dritter Satz.", "Seite 3",
                                   "Vierter Satz. Fünfter Satz."}));
    // The voice reaches the last stream's second sentence, then goes back to the page name.
    ASSERT_TRUE(reader.heard(15, 14).has_value());
    EXPECT_EQ(reader.position(), (ReadingPosition{2, 1}));
    const auto name = reader.heard(14, 0);
    ASSERT_TRUE(name.has_value());
    EXPECT_TRUE(name->pageName);
    EXPECT_EQ(name->text, QStringLiteral("Seite 3"));
    EXPECT_EQ(reader.position(), (ReadingPosition{2, 0}));
    // A stream of the text started at a sentence: characters count from there.
    reader.heard(12, 0);
    EXPECT_EQ(reader.position(), (ReadingPosition{0, 1}));
    // Streams not planned, or planned before a stop, move nothing.
    EXPECT_FALSE(reader.heard(99, 0).has_value());
    reader.stopReading();
    EXPECT_FALSE(reader.heard(15, 0).has_value());
    EXPECT_EQ(reader.position(), (ReadingPosition{0, 1}));
}

// The word to spell: the one heard last while it is in the sentence being heard, else the
// sentence's first word (a voice that reports no words, or a sentence whose words are not
// heard yet). Characters of a stream started inside a block count from its start.
TEST(Reader, TheWordHeardOrTheSentencesFirst)
{
    const Document document =
        makeDocument({{1, "Erster Satz. „Zweiter“ Satz hier."}, {2, "Dritter Satz mit Straßenbahn."}});
    Reader reader(document);
    EXPECT_EQ(reader.currentWord(), QStringLiteral("Erster"));
    reader.setPosition({0, 1});
    reader.startReading(true);
    int stream = 0;
    speakAll(reader, stream);  // 1 "Seite 1", 2 the rest of block 0 from "„Zweiter", 3 "Seite 2", 4 block 1
    EXPECT_EQ(reader.currentWord(), QStringLiteral("Zweiter")) << "the first word, past the quote";
    reader.heard(2, 0);
    reader.heardWord(2, 10);  // "Satz"
    EXPECT_EQ(reader.currentWord(), QStringLiteral("Satz"));
    reader.heardWord(1, 0);  // a page's name has no word to spell
    EXPECT_EQ(reader.currentWord(), QStringLiteral("Satz"));
    reader.heardWord(99, 0);  // nor has a stream not planned here
    EXPECT_EQ(reader.currentWord(), QStringLiteral("Satz"));
    // The next sentence is heard before any of its words: its first word.
    reader.heard(4, 0);
    EXPECT_EQ(reader.currentWord(), QStringLiteral("Dritter"));
    reader.heardWord(4, 17);
    EXPECT_EQ(reader.currentWord(), QStringLiteral("Straßenbahn"));
    // Reading stops: the word stays for spelling; moving elsewhere forgets it.
    reader.stopReading();
    EXPECT_EQ(reader.currentWord(), QStringLiteral("Straßenbahn"));
    reader.setPosition({0, 0});
    EXPECT_EQ(reader.currentWord(), QStringLiteral("Erster"));
}

TEST(Reader, OneBlockAloneWithoutPageName)
{
    const Document document = threePages();
    Reader reader(document);
    reader.setPosition({1, 0});
    reader.startReading(false, false);
    int stream = 0;
    EXPECT_EQ(speakAll(reader, stream), QStringList{"Dritter Satz."});
}

// A braille routing key reads from a word: speech starts at it, the voice's places count from
// it; a place outside the position's sentence starts the sentence as before.
TEST(Reader, ReadsFromAWordOfItsSentence)
{
    const Document document = threePages();
    Reader reader(document);
    reader.setPosition({0, 1});
    const qsizetype satz = document.block(0).text.lastIndexOf(QStringLiteral("Satz"));
    reader.startReading(false, false, satz);
    ASSERT_TRUE(reader.hasMoreToSpeak());
    const Utterance u = reader.nextUtterance();
    EXPECT_EQ(u.text, QStringLiteral("Satz."));
    reader.queued(1, u);
    reader.heard(1, 0);
    EXPECT_EQ(reader.position(), (ReadingPosition{0, 1}));
    EXPECT_EQ(reader.heardWord(1, 0)->offset, satz);

    for (const qsizetype outside : {qsizetype(0), qsizetype(-1), document.block(0).text.size()}) {
        reader.startReading(false, false, outside);
        EXPECT_EQ(reader.nextUtterance().text, QStringLiteral("Zweiter Satz.")) << outside;
    }
}

TEST(Reader, ADocumentStillGrowingIsReadOnAsItGrows)
{
    Document document;
    document.reset(QStringLiteral("scan:1"));
    document.addBlock(QStringLiteral("Seite eins."), 1);
    Reader reader(document);
    reader.startReading(false);
    int stream = 0;
    EXPECT_EQ(speakAll(reader, stream), QStringList{"Seite eins."});
    EXPECT_EQ(reader.nextPage(), ReaderMove::AtEnd);

    document.addBlock(QStringLiteral("Seite zwei."), 2);
    document.addBlock(QStringLiteral("Noch mehr."), 2);
    EXPECT_TRUE(reader.hasMoreToSpeak());
    EXPECT_EQ(speakAll(reader, stream), (QStringList{"Seite 2", "Seite zwei.", "Noch mehr."}));
    EXPECT_EQ(reader.whereAmI(), QStringLiteral("Seite 1 von 2, Absatz 1 von 1."));
    EXPECT_EQ(reader.nextPage(), ReaderMove::Moved);
    EXPECT_EQ(reader.whereAmI(), QStringLiteral("Seite 2 von 2, Absatz 1 von 2."));
}

// A document recognised out of order (the reader went to page 4 first): its pages are
// inserted in page order, the position and what the voice was given keep pointing at the
// same text, and reading on waits at a page still pending rather than passing over it.
TEST(Reader, PagesArrivingOutOfOrderAreReadInOrder)
{
    Document document;
    document.reset(QStringLiteral("sha256:x"));
    document.setPageCount(5);
    document.setPendingPages(5);
    EXPECT_EQ(document.pendingCount(), 5);
    Reader reader(document);
    int added = 0;
    EXPECT_EQ(document.addPage(4, {QStringLiteral("Vier a."), QStringLiteral("Vier b.")}, added), 0);
    reader.blocksInserted(0, added, 4);
    EXPECT_EQ(reader.goToPage(4), ReaderMove::Moved);
    reader.startReading(true);
    int stream = 0;
    EXPECT_EQ(speakAll(reader, stream), (QStringList{"Seite 4", "Vier a.", "Vier b."}));
    reader.heard(3, 0);  // "Vier b." is heard
    EXPECT_EQ(reader.position(), (ReadingPosition{1, 0}));

    // Pages 1 and 2 come: inserted before, nothing of them read now; page 5 waits for nothing.
    EXPECT_EQ(document.addPage(2, {QStringLiteral("Zwei.")}, added), 0);
    reader.blocksInserted(0, added, 2);
    EXPECT_EQ(document.addPage(1, {QStringLiteral("Eins."), QStringLiteral("  ")}, added), 0);
    EXPECT_EQ(added, 1);
    reader.blocksInserted(0, added, 1);
    EXPECT_EQ(document.texts(), (QStringList{"Eins.", "Zwei.", "Vier a.", "Vier b."}));
    EXPECT_EQ(reader.position(), (ReadingPosition{3, 0}));
    EXPECT_EQ(reader.heard(3, 0)->block, 3) << "a stream given before follows its text";
    EXPECT_FALSE(reader.hasMoreToSpeak());
    EXPECT_EQ(document.addPage(5, {QStringLiteral("Fünf.")}, added), 4);
    reader.blocksInserted(4, added, 5);
    EXPECT_EQ(speakAll(reader, stream), (QStringList{"Seite 5", "Fünf."}));
    EXPECT_EQ(document.pendingCount(), 1);
    EXPECT_EQ(document.pendingBetween(5, 0), 3);
    EXPECT_EQ(document.pendingBetween(1, 3), 0);

    // Read from page 2 on: reading stops before page 3, still pending, and goes on once it is there.
    reader.goToPage(2);
    reader.startReading(true);
    EXPECT_EQ(speakAll(reader, stream), (QStringList{"Seite 2", "Zwei."}));
    EXPECT_EQ(document.addPage(3, {QStringLiteral("Drei.")}, added), 2);
    reader.blocksInserted(2, added, 3);
    EXPECT_EQ(speakAll(reader, stream), (QStringList{"Seite 3", "Drei.", "Seite 4", "Vier a.", "Vier b.", "Seite 5", "Fünf."}));
    EXPECT_EQ(document.pendingCount(), 0);
}

}  // namespace

// Finding: the sentence of the next match after the current one, case and umlaut spellings
// alike, wrapping at the end.
#include "TextSearch.h"

namespace {

TEST(TextSearch, NextMatchAfterTheCurrentSentence)
{
    const Document document = makeDocument({{1, "Die Straße ist lang. Wir gehen heute."},
                                            {2, "Morgen kommt Herr Müller. Die STRASSE ist nass."},
                                            {3, "Ende."}});
    const struct {
        const char* term;
        ReadingPosition from;
        std::optional<ReadingPosition> found;
        bool wrapped;
    } cases[] = {
        {"strasse", {0, 0}, ReadingPosition{1, 1}, false},
        {"Straße", {1, 1}, ReadingPosition{0, 0}, true},   // wraps to the text's start
        {"mueller", {0, 0}, ReadingPosition{1, 0}, false},
        {"MÜLLER", {1, 0}, ReadingPosition{1, 0}, true},   // only in the current sentence: found after a round
        {"heute", {0, 1}, ReadingPosition{0, 1}, true},
        {"Schnee", {0, 0}, std::nullopt, false},
        {"  ", {0, 0}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        const std::optional<SearchHit> hit = FindNext(document, QString::fromUtf8(c.term), c.from);
        ASSERT_EQ(hit.has_value(), c.found.has_value());
        if (hit) {
            EXPECT_EQ(hit->position, *c.found);
            EXPECT_EQ(hit->wrapped, c.wrapped);
        }
    }
}

}  // namespace

// Running heads: three pages, each with a head at its top, two paragraphs and its number at
// its foot. The reader passes over heads and numbers; the document keeps them.
namespace {

Document reportWithHeads()
{
    Document document = makeDocument({{1, "Jahresbericht 2026"}, {1, "Eins A. Zweiter Satz."}, {1, "Eins B."}, {1, "- 1 -"},
                                      {2, "Jahresbericht 2026"}, {2, "Zwei A."},  {2, "Zwei B."}, {2, "- 2 -"},
                                      {3, "Jahresbericht 2026"}, {3, "Drei A."},  {3, "Drei B."}, {3, "- 3 -"}});
    document.findRunningHeads();
    return document;
}

// Heading levels stay with their blocks as pages arrive out of order; a running head heads
// nothing even when it is set large (it would make every page a section of the same name).
TEST(RunningHeadsInTheDocument, HeadingsStayWithTheirBlocksAndRunningHeadsHeadNothing)
{
    Document document;
    document.reset(QStringLiteral("sha256:h"));
    document.setPendingPages(3);
    int added = 0;
    const QStringList titles = {"Anfang", "Mitte", "Schluss"};
    for (int page : {3, 1, 2})
        document.addPage(page, {"Jahresbericht 2026", titles.at(page - 1), "Text."}, added, {1, 1});
    document.findRunningHeads();
    EXPECT_EQ(document.texts(), (QStringList{"Jahresbericht 2026", "Anfang", "Text.", "Jahresbericht 2026", "Mitte",
                                             "Text.", "Jahresbericht 2026", "Schluss", "Text."}));
    EXPECT_EQ(document.headings(), (QVector<int>{0, 1, 0, 0, 1, 0, 0, 1, 0}));
}

// Pages judged as they arrive, one at a time and out of order: after each, the marks are those
// of judging every page there at once, heads that only the later pages make repeated included.
TEST(RunningHeadsInTheDocument, ADocumentGrowingPageByPageIsJudgedAsAWhole)
{
    const QVector<QStringList> pages = {
        {"Satzung des Vereins", "§ 1 Name. Der Verein heißt Lesefreunde.", "1"},
        {"Satzung des Vereins", "§ 2 Zweck. Er fördert das Lesen.", "2"},
        {"Satzung des Vereins", "§ 3 Mitglieder. Mitglied kann jeder werden.", "Seite 3"},
        {"Anhang", "Die Beiträge sind jährlich zu zahlen.", "4"},
    };
    Document document;
    document.reset(QStringLiteral("sha256:grow"));
    document.setPendingPages(static_cast<int>(pages.size()));
    QVector<QStringList> arrived(pages.size());
    for (const int page : {4, 2, 1, 3}) {
        int added = 0;
        document.addPage(page, pages[page - 1], added);
        arrived[page - 1] = pages[page - 1];
        document.findRunningHeads();
        QVector<bool> expected;
        for (const QVector<bool>& marks : FindRunningHeads(arrived))
            expected += marks;
        QVector<bool> marked;
        for (int i = 0; i < document.blockCount(); ++i)
            marked << document.block(i).runningHead;
        EXPECT_EQ(marked, expected) << "after page " << page;
    }
    EXPECT_TRUE(document.block(0).runningHead) << "the title repeated on three pages";
    EXPECT_FALSE(document.block(9).runningHead) << "the appendix's title stands once";
}

TEST(RunningHeadsInTheDocument, TheBlockListAndTheParagraphsLeaveThemOut)
{
    const Document document = reportWithHeads();
    EXPECT_EQ(document.texts().size(), 12) << "shown and exported as printed";
    EXPECT_EQ(document.textBlocks(), (QVector<int>{1, 2, 5, 6, 9, 10}));
    EXPECT_EQ(document.blocksOnPage(2), 2);
    EXPECT_EQ(document.indexOnPage(6), 1);
    EXPECT_EQ(document.firstBlockFrom(2), 5);

    FakeClock time;
    Reader reader(document, time.clock());
    reader.setPosition({2, 0});
    EXPECT_EQ(reader.nextParagraph(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{5, 0}));
    EXPECT_EQ(reader.whereAmI(), QStringLiteral("Seite 2 von 3, Absatz 1 von 2."));
    EXPECT_EQ(reader.previousParagraph(), ReaderMove::Moved);  // at once: the paragraph before
    EXPECT_EQ(reader.position(), (ReadingPosition{2, 0}));
    EXPECT_EQ(reader.nextSentence(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{5, 0}));
    EXPECT_EQ(reader.previousSentence(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{2, 0}));
    EXPECT_EQ(reader.nextPage(), ReaderMove::Moved);
    EXPECT_EQ(reader.nextPage(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{9, 0}));
    EXPECT_EQ(reader.previousPage(), ReaderMove::Moved);
    EXPECT_EQ(reader.position(), (ReadingPosition{5, 0}));
    reader.setPosition({10, 0});
    EXPECT_EQ(reader.nextParagraph(), ReaderMove::AtEnd) << "the last page number is no paragraph";
    reader.setPosition({1, 0});
    EXPECT_EQ(reader.previousPage(), ReaderMove::AtStart);
    time.ms += 500;
    EXPECT_EQ(reader.previousParagraph(), ReaderMove::AtStart) << "the first head is no paragraph";

    EXPECT_FALSE(FindNext(document, QStringLiteral("Jahresbericht"), {1, 0}).has_value());
}

TEST(RunningHeadsInTheDocument, ContinuousReadingSaysThePageInstead)
{
    const Document document = reportWithHeads();
    Reader reader(document);
    reader.setPosition({0, 0});  // on the first head, as "0" starts the whole text
    reader.startReading(false);
    int stream = 0;
    EXPECT_EQ(speakAll(reader, stream), (QStringList{"Eins A. Zweiter Satz.", "Eins B.", "Seite 2", "Zwei A.", "Zwei B.",
                                                     "Seite 3", "Drei A.", "Drei B."}));
    // The voice reaches the text after a page's name: the position is that paragraph's.
    ASSERT_TRUE(reader.heard(4, 0).has_value());
    EXPECT_EQ(reader.position(), (ReadingPosition{5, 0}));

    reader.setPosition({4, 0});  // a head alone reads nothing
    reader.startReading(false, false);
    EXPECT_FALSE(reader.hasMoreToSpeak());
}

}  // namespace

// A file without printed pages is read in sections: Ctrl+I and the names said between them
// call them "Abschnitt", and a line that stands at the start of every section (a list's
// recurring word, say) is read, not passed over as a running head.
TEST(Reader, SectionsOfAFileWithoutPagesAreNamedAsSections)
{
    Document document;
    document.reset(QStringLiteral("sha256:sections"));
    document.setSections(true);
    document.setPendingPages(3);
    for (int page = 1; page <= 3; ++page) {
        int added = 0;
        document.addPage(page, {QStringLiteral("Hinweis"), QStringLiteral("Absatz %1.").arg(page)}, added);
        document.findRunningHeads();
    }
    for (int i = 0; i < document.blockCount(); ++i)
        EXPECT_FALSE(document.block(i).runningHead) << i;
    Reader reader(document);
    EXPECT_EQ(reader.goToPage(2), ReaderMove::Moved);
    EXPECT_EQ(reader.whereAmI(), QStringLiteral("Abschnitt 2 von 3, Absatz 1 von 2."));
    reader.startReading(true);
    EXPECT_EQ(reader.nextUtterance().text, QStringLiteral("Abschnitt 2"));
}
