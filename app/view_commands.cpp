// The reading view in the window: above the log view, filled from the block list, its print
// size and colours changed by its commands.
#include "main.h"

#include "ReadingView.h"
#include "view_commands.h"

#include <QBoxLayout>
#include <QPlainTextEdit>

void TMainFM::CreateReadingView()
{
    readingView_ = new ReadingView(Panel2);
    auto* layout = qobject_cast<QBoxLayout*>(Panel2->layout());
    layout->insertWidget(0, readingView_, 3);
    layout->setStretchFactor(LogMemo, 1);
    viewCommands_ = std::make_unique<ViewCommands>(*this, *readingView_, *LogMemo, *Panel2);
    viewCommands_->LoadSettings();
    connect(readingView_, &ReadingView::sizeStepRequested, this,
            [this](int steps) { RunCommand([this, steps] { viewCommands_->ChangeSize(steps); }); });
}

// The view shows the whole document, running heads included, its blocks numbered as the
// document's (the highlight names them so): called wherever the block list is filled or emptied.
void TMainFM::ShowTextBuffer() { readingView_->setPages(document_.texts(), document_.pages()); }

// A page recognised while the document is read joins the view where the document put its blocks.
void TMainFM::ShowArrivedPage(int at, int added, int page)
{
    QStringList texts;
    for (int i = at; i < at + added; ++i)
        texts.append(document_.block(i).text);
    readingView_->insertPage(at, texts, page);
}

// The view highlights the sentence the reader says is being heard.
void TMainFM::ShowHeardSentence()
{
    const ReadingPosition at = reader_.position();
    if (at.block < 0 || at.block >= document_.blockCount() || at.sentence < 0 ||
        at.sentence >= document_.sentenceCount(at.block))
        return;
    const SentenceSpan span = document_.block(at.block).sentences.at(at.sentence);
    readingView_->showSentence(at.block, static_cast<int>(span.start), static_cast<int>(span.length));
}

// Within it, the word the reader says is being heard.
void TMainFM::ShowHeardWord(TextPlace word, int length)
{
    readingView_->showWord(word.block, static_cast<int>(word.offset), length);
}
