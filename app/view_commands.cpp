// The reading view in the window: above the log view, filled from the block list; its print
// size (Ctrl+Shift+Plus/Minus, Ctrl with the wheel) and colours (Ctrl+K), kept in the
// settings and said in a few words.
#include "main.h"

#include "ReadingView.h"
#include "ViewSettings.h"
#include "ViewStyle.h"

#include <QBoxLayout>
#include <QPlainTextEdit>

void TMainFM::CreateReadingView()
{
    readingView_ = new ReadingView(Panel2);
    auto* layout = qobject_cast<QBoxLayout*>(Panel2->layout());
    layout->insertWidget(0, readingView_, 3);
    layout->setStretchFactor(LogMemo, 1);
    const ViewSettings settings = LoadViewSettings(DesktopPalette());
    readingView_->setPointSize(settings.pointSize);
    ApplyViewColors(settings.scheme);
    connect(readingView_, &ReadingView::sizeStepRequested, this,
            [this](int steps) { RunCommand([this, steps] { ChangeViewSize(steps); }); });
}

void TMainFM::acViewLargerExecute() { ChangeViewSize(1); }

void TMainFM::acViewSmallerExecute() { ChangeViewSize(-1); }

void TMainFM::ChangeViewSize(int steps)
{
    const int before = readingView_->pointSize();
    int size = before;
    for (int i = 0; i < steps; ++i)
        size = LargerPointSize(size);
    for (int i = 0; i > steps; --i)
        size = SmallerPointSize(size);
    readingView_->setPointSize(size);
    if (size == before)
        Announce(size == kMaxPointSize ? QStringLiteral("Schrift %1, größte Stufe.").arg(size)
                                       : QStringLiteral("Schrift %1, kleinste Stufe.").arg(size),
                 false);
    else
        Announce(QStringLiteral("Schrift %1.").arg(size), false);
    if (size != before && !StoreViewSize(size))
        Announce(kSettingsNotSaved, false);
}

void TMainFM::acViewColorsExecute()
{
    ApplyViewColors(NextColorScheme(viewScheme_));
    Announce(QString::fromUtf8(ColorSchemes()[static_cast<std::size_t>(viewScheme_)].spoken), false);
    if (!StoreViewColors(viewScheme_))
        Announce(kSettingsNotSaved, false);
}

// The log view, and the panel around both, take the reading view's colours.
void TMainFM::ApplyViewColors(int scheme)
{
    viewScheme_ = scheme;
    const ColorScheme& colours = ColorSchemes()[static_cast<std::size_t>(scheme)];
    readingView_->setColorScheme(colours);
    QPalette log = LogMemo->palette();
    QPalette panel = Panel2->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        log.setColor(group, QPalette::Text, colours.text);
        log.setColor(group, QPalette::Base, colours.base);
        panel.setColor(group, QPalette::Window, colours.base);
    }
    LogMemo->setPalette(log);
    Panel2->setPalette(panel);
    Panel2->setAutoFillBackground(true);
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
