// The page feed following a scan's recognition, without the window: what the engine gives as
// blocks reaches the reading as pages, in order, and the scan's end is its own signal.
#include "app_fixture.h"

#include "TNSOCR.h"
#include "page_feed.h"

#include <QSignalSpy>

TEST(PageFeedScan, HandsTheBlocksOverPageByPageThenEnds)
{
    fake().reset();
    TNSOCR engine(PAGEVOX_FAKE_ENGINE);
    int cfg = 0, ocr = 0, img = 0;
    ASSERT_FALSE(IsEngineError(engine.Engine_InitializeAdvanced(cfg, ocr, img)));
    // Page indexes as the engine gives them: a block whose page goes back stays on the page
    // before it, as the document would place it; a blank block is left out.
    const char16_t* blocks[] = {u"Eins", u"Zwei", u"Drei\r\nweiter", u"  ", u"Vier", u"Fünf"};
    const int pages[] = {0, 0, 1, 1, 0, 2};
    fake().setBlocks(blocks, 6);
    fake().setBlockPages(pages, 6);
    fake().setJob(0, 250);

    PageFeed feed(engine, img);
    QStringList events;
    QObject::connect(&feed, &PageFeed::pageDone, [&](int page, const QStringList& texts, const QVector<int>&, bool) {
        events << QString("Seite %1: %2").arg(page).arg(texts.join('|'));
    });
    QObject::connect(&feed, &PageFeed::scanEnded, [&](int result) { events << QString("Ende %1").arg(result); });
    QObject::connect(&feed, &PageFeed::finished, [&](int result) { events << QString("Dokument %1").arg(result); });
    QSignalSpy ended(&feed, &PageFeed::scanEnded);
    ASSERT_EQ(feed.startScan(), 0);
    EXPECT_TRUE(feed.scanning());
    EXPECT_FALSE(feed.running());
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(events, QStringList({"Seite 1: Eins|Zwei", "Seite 2: Drei weiter|Vier", "Seite 3: Fünf", "Ende 0"}));
    EXPECT_FALSE(feed.scanning());
    engine.Engine_Uninitialize();
}
