#include "view_follower.h"

#include "ReadingView.h"
#include "reading_session.h"
#include "table_grid.h"

namespace {

// A block as the view shows it: a table as a grid, anything else as read.
ShownBlock Shown(const DocumentBlock& block)
{
    return block.kind == BlockKind::Table ? TableGrid(block) : ShownBlock(block.text);
}

QVector<ShownBlock> ShownTexts(const Document& document)
{
    QVector<ShownBlock> texts;
    for (int i = 0; i < document.blockCount(); ++i)
        texts.append(Shown(document.block(i)));
    return texts;
}

}  // namespace

void FollowSession(ReadingView& view, const ReadingSession& session)
{
    // The whole document, running heads included, its blocks numbered as the document's (the
    // highlight names them so).
    QObject::connect(&session, &ReadingSession::textReplaced, &view, [&view, &session] {
        view.setPageNoun(session.document().pageNoun());
        view.setShownPages(ShownTexts(session.document()), session.document().pages());
    });
    // A page recognised while the document is read joins the view where the document put it.
    QObject::connect(&session, &ReadingSession::pageArrived, &view, [&view, &session](int at, int added, int page) {
        QVector<ShownBlock> texts;
        for (int i = at; i < at + added; ++i)
            texts.append(Shown(session.document().block(i)));
        view.setPageNoun(session.document().pageNoun());
        view.insertShownPage(at, texts, page);
    });
    QObject::connect(&session, &ReadingSession::blocksChanged, &view, [&view, &session] {
        view.setPageNoun(session.document().pageNoun());
        view.setShownPages(ShownTexts(session.document()), session.document().pages());
    });
    QObject::connect(&session, &ReadingSession::sentenceHeard, &view, [&view, &session](ReadingPosition at) {
        const Document& document = session.document();
        if (at.block < 0 || at.block >= document.blockCount() || at.sentence < 0 ||
            at.sentence >= document.sentenceCount(at.block))
            return;
        const SentenceSpan span = document.block(at.block).sentences.at(at.sentence);
        view.showSentence(at.block, static_cast<int>(span.start), static_cast<int>(span.length));
    });
    QObject::connect(&session, &ReadingSession::wordHeard, &view, [&view](TextPlace word, int length) {
        view.showWord(word.block, static_cast<int>(word.offset), length);
    });
}
