// The reading session without a window and without sound: a document's pages arrive out of
// order from a page source, the session plans what the voice speaks, follows what was heard
// and tells its followers.
#include "null_host.h"
#include "page_source.h"
#include "reading_session.h"
#include "test_env.h"
#include "voice_port.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The window as the session sees it: what was said, and the reading mode.
struct HostLog : NullHost {
    QStringList said;  // announced and interjected, in order
    // All three ways the session speaks to the host land in one list, so a test can check order
    // across announcements and interjections; Announce's bool is ignored.
    void Announce(const QString& text, bool) override { said << text; }
    void Interject(const QString& text) override { said << text; }
    void AnnounceBetween(const QString& text) override { said << text; }
};

// A voice that takes streams and is told by the test how far it has got.
struct Voice : VoicePort {
    std::map<int, QString> streams;  // by number
    int heard = 0;                   // the stream being heard
    int speak(const QString& text) override
    {
        // Stream numbers start at 1 and follow the count already handed over, so the first text
        // gets 1 and the second gets 2; the tests look up streams[spoken + 1] on that rule.
        const int number = static_cast<int>(streams.size()) + 1;
        streams[number] = text;
        return number;
    }
    // Streams handed over but not yet heard: with three streams and heard at 1 this gives 2.
    int streamsAhead() const override { return static_cast<int>(streams.size()) - heard; }
};

// An engine job recognising pages: it records what the session asks of it.
struct Source : PageSource {
    // begin sets pages and pending to the same count; each arrive lowers pending by one, so
    // pendingCount reports the pages still to come.
    int pages = 0, first = 0, preferred = 0, pending = 0;
    bool running_ = false;
    SourceEnd begin(int p, int f) override
    {
        pages = pending = p;
        first = f;
        running_ = true;
        return {};
    }
    // Only the latest preferred page is kept, so a test sees the session's last wish.
    void prefer(int page) override { preferred = page; }
    void cancel() override { running_ = false; }
    bool running() const override { return running_; }
    int pendingCount() const override { return pending; }
};

struct SessionTest : ::testing::Test {
    // Points XDG_STATE_HOME at a directory made for this test, so state the session keeps there
    // stays out of the user's own.
    testenv::ScopedEnv state{"XDG_STATE_HOME", testenv::makeDir(QStringLiteral("session-state"))};
    HostLog host;
    Voice voice;
    Source source;
    // Declared after host and voice, so both exist before the session is built with them.
    ReadingSession session{host, voice};
    QStringList heardTexts;  // the followers' view: sentences heard, pages named
    QList<int> arrivedAt;

    SessionTest()
    {
        // The source is set and positions are opened before any test starts a reading.
        session.setSource(&source);
        session.openPositions();
        QObject::connect(&session, &ReadingSession::sentenceHeard, [this](ReadingPosition at) {
            // Turns each heard position back into text through the block's sentence spans, trimmed
            // of surrounding space, so heardTexts compares as plain sentences.
            const DocumentBlock& block = session.document().block(at.block);
            const SentenceSpan span = block.sentences.at(at.sentence);
            heardTexts << block.text.mid(span.start, span.length).trimmed();
        });
        QObject::connect(&session, &ReadingSession::pageNameHeard, [this](const QString& name) { heardTexts << name; });
        // Only the first argument, the block index where the page's blocks went, is kept.
        QObject::connect(&session, &ReadingSession::pageArrived, [this](int at, int, int) { arrivedAt << at; });
    }

    void arrive(int page, const QStringList& blocks)
    {
        // Pages come with no extra lists and a false flag; pending drops only after the session
        // has taken the page.
        session.takePage(page, blocks, {}, false);
        --source.pending;
    }

    // The voice speaks every stream handed to it, each sentence in turn, as it would.
    void listenToTheEnd()
    {
        // Starts after the last stream already heard, so a later call only plays what was added
        // since.
        for (int stream = voice.heard + 1; stream <= static_cast<int>(voice.streams.size()); ++stream) {
            voice.heard = stream;
            const QString text = voice.streams[stream];
            // A sentence event at each sentence's start: after ". " in these texts.
            session.Heard(stream, 0);
            // Each ". " gives a sentence start two characters on: in "Eins. Der Anfang." the stop
            // at 4 yields offset 6, and the final stop has no following space, so no event lies
            // past the end.
            for (qsizetype at = text.indexOf(QStringLiteral(". ")); at >= 0; at = text.indexOf(QStringLiteral(". "), at + 1))
                session.Heard(stream, static_cast<int>(at + 2));
        }
    }
};

TEST_F(SessionTest, PagesArrivingOutOfOrderAreHeardInPageOrder)
{
    // The source is asked for 3 pages starting at page 1.
    session.ReadWhileRecognising(QStringLiteral("doc"), 3, std::nullopt);
    EXPECT_EQ(source.pages, 3);
    EXPECT_EQ(source.first, 1);
    session.ReleaseOpening();
    EXPECT_TRUE(voice.streams.empty()) << "nothing is there to read yet";

    arrive(3, {QStringLiteral("Drei. Die letzte Seite.")});
    EXPECT_TRUE(voice.streams.empty()) << "page 1 comes first";
    arrive(1, {QStringLiteral("Eins. Der Anfang."), QStringLiteral("Noch eins.")});
    EXPECT_TRUE(host.mode) << "digits choose blocks once text is there";
    listenToTheEnd();
    EXPECT_EQ(heardTexts, (QStringList{"Eins.", "Der Anfang.", "Noch eins."})) << "page 3 waits for page 2";

    arrive(2, {QStringLiteral("Zwei. Die Mitte.")});
    // The source is marked stopped before sourceEnded, and the empty end carries no message.
    source.running_ = false;
    session.sourceEnded({});
    listenToTheEnd();
    // Page names are spoken before pages 2 and 3 but not before page 1, where the reading begins.
    EXPECT_EQ(heardTexts, (QStringList{"Eins.", "Der Anfang.", "Noch eins.", "Seite 2", "Zwei.", "Die Mitte.",
                                       "Seite 3", "Drei.", "Die letzte Seite."}));
    // Page 3 went to block 0, page 1 was also put at 0 ahead of it, and page 2 at 2, after page
    // 1's two blocks.
    EXPECT_EQ(arrivedAt, (QList<int>{0, 0, 2})) << "each page went where it belongs";
    EXPECT_EQ(session.textBuffer(), (QStringList{"Eins. Der Anfang.", "Noch eins.", "Zwei. Die Mitte.",
                                                 "Drei. Die letzte Seite."}));
    // One entry per block: page 1 holds two blocks.
    EXPECT_EQ(session.textBufferPages(), (QVector<int>{1, 1, 2, 3}));
    EXPECT_EQ(session.WhereAmI(), QStringLiteral("Seite 3 von 3, Absatz 1 von 1."));
}

TEST_F(SessionTest, AMoveToAPageStillRecognisedWaitsForItAndNamesIt)
{
    session.ReadWhileRecognising(QStringLiteral("doc"), 4, std::nullopt);
    session.ReleaseOpening();
    arrive(1, {QStringLiteral("Eins.")});
    // A page move to page 2, which has not arrived yet.
    session.MoveAndRead(&Reader::nextPage, true);
    EXPECT_EQ(host.said.last(), QStringLiteral("Seite 2 wird noch erkannt."));
    // The page waited for is passed on to the source.
    EXPECT_EQ(source.preferred, 2);
    EXPECT_EQ(session.WhereAmI(), QStringLiteral("Seite 1 von 4, Absatz 1 von 1. Noch 3 Seiten werden erkannt."));

    const auto spoken = voice.streams.size();
    arrive(4, {QStringLiteral("Vier.")});
    EXPECT_EQ(voice.streams.size(), spoken) << "page 4 is not the page waited for";
    // Only when page 2 lands does reading go on, first its name and then its text, as two new
    // streams.
    arrive(2, {QStringLiteral("Zwei.")});
    ASSERT_EQ(voice.streams.size(), spoken + 2);
    EXPECT_EQ(voice.streams[static_cast<int>(spoken) + 1], QStringLiteral("Seite 2"));
    EXPECT_EQ(voice.streams[static_cast<int>(spoken) + 2], QStringLiteral("Zwei."));
}

TEST_F(SessionTest, AFailedEndIsSaidAndAnEmptyDocumentIsSaidSo)
{
    session.ReadWhileRecognising(QStringLiteral("doc"), 2, std::nullopt);
    session.ReleaseOpening();
    source.running_ = false;
    // An end with a message has that message said through the host, and nothing else is spoken.
    session.sourceEnded({true, false, QStringLiteral("Unerwarteter Abbruch wärend der OCR Erkennung.")});
    EXPECT_EQ(host.said, (QStringList{"Unerwarteter Abbruch wärend der OCR Erkennung."}));

    // A new reading on the same session starts over; its only page arrives with no blocks.
    session.ReadWhileRecognising(QStringLiteral("blank"), 1, std::nullopt);
    session.ReleaseOpening();
    arrive(1, {});
    source.running_ = false;
    session.sourceEnded({});
    EXPECT_EQ(host.said.last(), QStringLiteral("Im Dokument wurde kein Text gefunden."));
    // Neither document produced a stream.
    EXPECT_TRUE(voice.streams.empty());
}

}  // namespace

namespace {

// A bill of two pages, its table going on over the page break: cell moves run through both
// parts, say the row where it changes and stop at the edges; Ctrl+I names row and column.
TEST_F(SessionTest, CellMovesRunThroughATableOverItsPageBreak)
{
    session.ReadWhileRecognising(QStringLiteral("bill"), 2, std::nullopt);
    session.ReleaseOpening();
    const int table = int(BlockKind::Table);
    // The last list gives each block's kind; tabs split cells and CRLF splits rows.
    session.takePage(1, {QStringLiteral("Ihre Rechnung."), QStringLiteral("Leistung\tBetrag\r\nGrundpreis\t114,00 €")}, {},
                     false, {0, table});
    session.takePage(2, {QStringLiteral("Leistung\tBetrag\r\nArbeitspreis\t512,30 €"), QStringLiteral("Danke.")}, {},
                     false, {table, 0});
    // Both pages are in, so nothing is pending.
    source.pending = 0;
    source.running_ = false;
    host.said.clear();
    session.MoveInTable(CellMove::Right);
    // Outside a table a cell move only says so.
    EXPECT_EQ(host.said, QStringList{QStringLiteral("Hier ist keine Tabelle.")});

    session.MoveAndRead(&Reader::nextParagraph, false);  // to the table's opening
    // Each move speaks its cell as a stream, names the row only when the row changes, and speaks
    // the euro sign as Euro.
    const auto moves = {std::pair{CellMove::Down, "Zeile 2, Leistung: Grundpreis."},
                        std::pair{CellMove::Right, "Betrag: 114,00 Euro."},
                        std::pair{CellMove::Down, "Zeile 3, Betrag: 512,30 Euro."}};
    for (const auto& [move, said] : moves) {
        session.MoveInTable(move);
        EXPECT_EQ(voice.streams.rbegin()->second, QString::fromUtf8(said));
    }
    // The header repeated on page 2 is not counted, so the table has 3 rows; Arbeitspreis in row 3
    // lies in the part on page 2, block 2, while block 1 is the part on page 1.
    EXPECT_EQ(session.reader().position().block, 2);  // the second part, on page 2
    EXPECT_EQ(session.WhereAmI().toStdString(), "Tabelle, Zeile 3 von 3, Spalte 2 von 2.");
    host.said.clear();
    session.MoveInTable(CellMove::Right);
    session.MoveInTable(CellMove::Down);
    // Right from the last column and Down from the last row each say the edge.
    EXPECT_EQ(host.said, (QStringList{QStringLiteral("Rand der Tabelle."), QStringLiteral("Rand der Tabelle.")}));
    session.MoveInTable(CellMove::Up);
    // Going up crosses back into page 1's part, and the changed row is named again.
    EXPECT_EQ(voice.streams.rbegin()->second, QStringLiteral("Zeile 2, Betrag: 114,00 Euro."));
    EXPECT_EQ(session.reader().position().block, 1);
}

TEST_F(SessionTest, HeadingMovesReadOnFromTheHeadingAndSayWhenThereIsNone)
{
    session.NewDocument(QStringLiteral("doc"), 1);
    // The third list marks headings with nonzero entries, here blocks 0 and 2.
    session.takePage(1, {QStringLiteral("Satzung"), QStringLiteral("Vorwort."), QStringLiteral("§ 1 Name"),
                         QStringLiteral("Der Verein heißt Lesefreunde.")},
                     {1, 0, 3, 0}, false);
    host.said.clear();
    const int before = static_cast<int>(voice.streams.size());
    // From block 0 the next heading is block 2, and reading starts with the heading's own text.
    session.MoveToHeading(true);
    EXPECT_EQ(session.reader().position().block, 2);
    ASSERT_GT(static_cast<int>(voice.streams.size()), before);
    EXPECT_EQ(voice.streams[before + 1], QStringLiteral("§ 1 Name"));
    session.MoveToHeading(true);
    EXPECT_EQ(host.said, QStringList{QStringLiteral("Keine weitere Überschrift.")});
    session.MoveToHeading(false);
    EXPECT_EQ(session.reader().position().block, 0);
    session.MoveToHeading(false);
    EXPECT_EQ(host.said.last(), QStringLiteral("Keine vorige Überschrift."));
}

TEST_F(SessionTest, TheDocumentsHeadIsToldOnAsking)
{
    session.NewDocument(QStringLiteral("text"), 1);
    session.takePage(1, {QStringLiteral("Nur Text.")}, {}, false);
    // With neither title nor author the session says that nothing is known.
    EXPECT_EQ(session.AboutDocument(), QStringLiteral("Zu diesem Dokument sind keine Angaben bekannt."));
    // The title's extra spaces are trimmed and collapsed, as the expected sentence shows.
    session.SetDocumentInfo(QStringLiteral(" Satzung  der Lesefreunde"), QStringLiteral("Vorstand"));
    EXPECT_EQ(session.AboutDocument(), QStringLiteral("Titel: Satzung der Lesefreunde. Autor: Vorstand."));
    session.NewDocument(QStringLiteral("letter"), 1);
    // A bill's transfer code is read where it stands and told again on asking; a code that is
    // no transfer is left out.
    const QString code = QStringLiteral("BCD\n002\n1\nSCT\n\nStadtwerke\nDE89370400440532013000\nEUR114\n\n\nKunde 7");
    session.takePage(1, {QStringLiteral("Stadtwerke\tFrau\nEva Roth\t1. März 2026\tAbrechnung\tStadtwerke"),
                         QStringLiteral("Sehr geehrte Frau Roth,"), code, QStringLiteral("BCD\n002\nKaputt")},
                     {}, false, {int(BlockKind::Letter), 0, int(BlockKind::Transfer), int(BlockKind::Transfer)});
    const QString transfer = QStringLiteral(
        "Überweisungscode: an Stadtwerke, IBAN DE89 3704 0044 0532 0130 00, 114,00 Euro, Verwendungszweck Kunde 7.");
    ASSERT_EQ(session.document().blockCount(), 3);
    EXPECT_EQ(session.document().block(2).text, transfer);
    // The letter block supplies sender, date, recipient and subject, and the transfer sentence is
    // appended.
    EXPECT_EQ(session.AboutDocument(),
              QStringLiteral("Brief von Stadtwerke, vom 1. März 2026. An Frau, Eva Roth. Betreff: Abrechnung. ") + transfer);
}

}  // namespace
