// Documents through the C ABI: PDFs with and without a text layer, multi-page TIFFs and
// single pictures opened into the image object, read in page order with each block's page;
// files that cannot be read answer with their own error and leave the image as it was.
#include "document_files.h"
#include "letter_fixture.h"
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <functional>

using namespace nsocrtest;

namespace {

const QStringList kLetter = {
    QStringLiteral("Sehr geehrte Frau Köhler,"),
    QStringLiteral("Ihr Antrag auf Erstattung der Fahrtkosten ist bei uns eingegangen. Wir prüfen die Unterlagen "
                   "und melden uns innerhalb von drei Wochen bei Ihnen."),
    QStringLiteral("Mit freundlichen Grüßen"),
};

// A short page to recognise: one paragraph, so recognition stays quick.
pagerender::Page shortPage(int n)
{
    return pagerender::renderParagraphs({pagerender::sampleParagraphs().at(n)});
}

std::string utf8(const QString& s) { return s.toStdString(); }

int open(int img, const QString& path) { return Img_OpenDocument(img, path.toUtf8().constData()); }

std::vector<int> blockPages(int img)
{
    std::vector<int> pages;
    const int n = Img_GetBlockCnt(img);
    for (int i = 0; i < n; ++i) {
        int blk = 0;
        if (Img_GetBlock(img, i, &blk) == 0)
            pages.push_back(Blk_GetPage(blk));
    }
    return pages;
}

std::vector<int> textFlags(int img)
{
    std::vector<int> flags;
    const int n = Img_GetPageCount(img);
    for (int i = 0; i < n; ++i)
        flags.push_back(Img_PageHasText(img, i));
    return flags;
}

QString normalised(const QString& s) { return s.simplified(); }

class Documents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.rc, 0);
        dir = testenv::makeDir(QStringLiteral("documents"));
    }
    QString path(const char* name) const { return dir + "/" + name; }

    Session s;
    QString dir;
};

}  // namespace

// Each page's text layer is read exactly, block by block, with its page; nothing is recognised.
TEST_F(Documents, ATextLayerIsReadExactlyPageByPage)
{
    const QStringList second = {QStringLiteral("Seite zwei: Die Rechnung über 47,11 € ist fällig."),
                                QStringLiteral("Bitte überweisen Sie den Betrag bis zum 3. März.")};
    const QString pdf = path("brief.pdf");
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::textPage(kLetter), docfiles::textPage(second),
                                         docfiles::textPage({QStringLiteral("Anlage: Übersicht")})}));
    ASSERT_EQ(open(s.img, pdf), 3);
    EXPECT_EQ(Img_GetPageCount(s.img), 3);
    EXPECT_EQ(textFlags(s.img), std::vector<int>({1, 1, 1}));
    int w = 0, h = 0;
    ASSERT_EQ(Img_GetSize(s.img, &w, &h), 0);
    EXPECT_NEAR(w, 2480, 2);  // A4 at 300 dpi
    EXPECT_NEAR(h, 3508, 2);

    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    QStringList blocks = blockTexts(s.img);
    QStringList expected = kLetter + second + QStringList{QStringLiteral("Anlage: Übersicht")};
    ASSERT_EQ(blocks.size(), expected.size()) << utf8(blocks.join('|'));
    for (qsizetype i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(normalised(blocks[i]), expected[i]);
    EXPECT_EQ(blockPages(s.img), std::vector<int>({0, 0, 0, 1, 1, 2}));
}

// Pages without a text layer are rendered and recognised; a mixed document keeps page order.
TEST_F(Documents, PagesWithoutTextAreRecognisedInPageOrder)
{
    const pagerender::Page scanned = shortPage(0);
    const QString pdf = path("gemischt.pdf");
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::textPage(kLetter), docfiles::imagePage(scanned.image)}));
    ASSERT_EQ(open(s.img, pdf), 2);
    EXPECT_EQ(textFlags(s.img), std::vector<int>({1, 0}));
    std::vector<int> progress;
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    ASSERT_EQ(waitForJob(s.img, &progress), 0);
    const QStringList blocks = blockTexts(s.img);
    ASSERT_GE(blocks.size(), 4) << utf8(blocks.join('|'));
    EXPECT_EQ(normalised(blocks[0]), kLetter[0]);
    EXPECT_LE(pagerender::charErrorRate(scanned.text(), blocks.mid(3).join(' ')), 0.02) << utf8(blocks.join('|'));
    const std::vector<int> pages = blockPages(s.img);
    EXPECT_EQ(std::count(pages.begin(), pages.end(), 0), 3);
    EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    // Each page has its facts, the text-layer page as well as the recognised one.
    for (int page : {0, 1}) {
        EXPECT_EQ(Img_GetPageRotation(s.img, page), 0) << page;
        EXPECT_EQ(Img_GetPageFlags(s.img, page), 0) << page;
    }
    EXPECT_EQ(Img_GetPageFlags(s.img, 2), NSOCR_ERROR_INVALID_PARAMETER);
}

// Every page of a TIFF is read, as a document and as loaded pages alike, each block with its page.
TEST_F(Documents, EveryPageOfATiffIsReadWithItsPage)
{
    const pagerender::Page one = shortPage(1), two = shortPage(2);
    const QString tiff = path("zwei.tif");
    ASSERT_TRUE(docfiles::writeTiff(tiff, {one.image, two.image}));
    const std::vector<std::pair<const char*, std::function<int()>>> ways = {
        {"Img_OpenDocument", [&] { return open(s.img, tiff) == 2 ? 0 : -1; }},
        {"Img_LoadFile", [&] { return Img_LoadFile(s.img, tiff.toUtf8().constData()); }},
    };
    for (const auto& [name, load] : ways) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Img_Unload(s.img), 0);
        ASSERT_EQ(load(), 0);
        EXPECT_EQ(textFlags(s.img), std::vector<int>({0, 0}));
        ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
        const QStringList blocks = blockTexts(s.img);
        const std::vector<int> pages = blockPages(s.img);
        ASSERT_EQ(pages.size(), std::size_t(blocks.size()));
        QStringList first, secondPage;
        for (std::size_t i = 0; i < pages.size(); ++i)
            (pages[i] == 0 ? first : secondPage) << blocks[qsizetype(i)];
        EXPECT_LE(pagerender::charErrorRate(one.text(), first.join(' ')), 0.02) << utf8(first.join('|'));
        EXPECT_LE(pagerender::charErrorRate(two.text(), secondPage.join(' ')), 0.02) << utf8(secondPage.join('|'));
    }
}

// A file removed after opening is still read: the library holds it open.
TEST_F(Documents, ARemovedFileIsStillReadOnceOpened)
{
    const QString pdf = path("weg.pdf");
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::textPage(kLetter)}));
    ASSERT_EQ(open(s.img, pdf), 1);
    ASSERT_TRUE(QFile::remove(pdf));
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    EXPECT_EQ(blockTexts(s.img).size(), kLetter.size());
}

// Files that cannot be read give their own error; the image keeps the document it held.
TEST_F(Documents, UnreadableFilesAreRefusedAndTheImageStaysAsItWas)
{
    const QString good = path("gut.pdf");
    ASSERT_TRUE(docfiles::writePdf(good, {docfiles::textPage(kLetter), docfiles::textPage(kLetter)}));

    const QString truncated = path("abgeschnitten.pdf");
    ASSERT_TRUE(docfiles::writePdf(truncated, {docfiles::imagePage(shortPage(0).image)}));
    ASSERT_TRUE(docfiles::truncate(truncated, 0.5));

    const QString encrypted = path("geschuetzt.pdf");
    ASSERT_EQ(QProcess::execute("qpdf", {"--encrypt", "geheim", "besitzer", "256", "--", good, encrypted}), 0);

    const QString badPng = path("kaputt.png");
    ASSERT_TRUE(pagerender::savePng(shortPage(0).image, badPng));
    {
        QFile f(badPng);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = static_cast<char>(~bytes[i]);
        f.seek(0);
        f.write(bytes);
    }

    const QString hugePng = path("riesig.png");
    QImage wide(20001, 8, QImage::Format_Grayscale8);
    wide.fill(255);
    ASSERT_TRUE(pagerender::savePng(wide, hugePng));

    // Bytes of no known kind (a plain text would be read as the text it is, whatever its name).
    const QString text = path("notiz.pdf");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x00\x01\x02\x03Nur Daten, kein Dokument.\n", 30));
    }
    const QString empty = path("leer.png");
    QFile(empty).open(QIODevice::WriteOnly);

    const struct {
        const char* name;
        QString file;
        int expected;
    } cases[] = {
        {"missing", path("gibt-es-nicht.pdf"), NSOCR_ERROR_FILE_NOT_FOUND},
        {"folder", dir, NSOCR_ERROR_LOAD_FAILED},
        {"empty", empty, NSOCR_ERROR_LOAD_FAILED},
        {"not a document", text, NSOCR_ERROR_LOAD_FAILED},
        {"truncated pdf", truncated, NSOCR_ERROR_LOAD_FAILED},
        {"png with a corrupt body", badPng, NSOCR_ERROR_LOAD_FAILED},
        {"encrypted pdf", encrypted, NSOCR_ERROR_ENCRYPTED},
        {"picture 20001 wide", hugePng, NSOCR_ERROR_PAGE_TOO_LARGE},
    };
    ASSERT_EQ(open(s.img, good), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(s.img, c.file), c.expected);
        EXPECT_EQ(Img_GetPageCount(s.img), 2);
    }
    EXPECT_EQ(Img_OpenDocument(s.img, nullptr), NSOCR_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Img_OpenDocument(s.cfg, good.toUtf8().constData()), NSOCR_ERROR_INVALID_HANDLE);
    EXPECT_EQ(Img_PageHasText(s.img, 2), NSOCR_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Img_PageHasText(s.img, -1), NSOCR_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Blk_GetPage(s.img), NSOCR_ERROR_INVALID_HANDLE);
}

// The page limit at its edge: one page more is refused and the image stays as it was; a document
// of exactly as many pages opens.
TEST_F(Documents, ThePageLimitRefusesOnePageMore)
{
    const QString good = path("gut.pdf");
    ASSERT_TRUE(docfiles::writePdf(good, {docfiles::textPage(kLetter), docfiles::textPage(kLetter)}));
    const QString manyPages = path("lang.pdf");
    ASSERT_TRUE(docfiles::writePdf(manyPages, QList<docfiles::PdfPage>(NSOCR_MAX_DOCUMENT_PAGES + 1, docfiles::textPage({"x"}))));
    const QString justEnough = path("zwanzigtausend.pdf");
    ASSERT_TRUE(docfiles::writePdf(justEnough, QList<docfiles::PdfPage>(NSOCR_MAX_DOCUMENT_PAGES, docfiles::textPage({"x"}))));
    ASSERT_EQ(open(s.img, good), 2);
    EXPECT_EQ(open(s.img, manyPages), NSOCR_ERROR_TOO_MANY_PAGES);
    EXPECT_EQ(Img_GetPageCount(s.img), 2);
    EXPECT_EQ(open(s.img, justEnough), NSOCR_MAX_DOCUMENT_PAGES);
    EXPECT_EQ(Img_PageHasText(s.img, NSOCR_MAX_DOCUMENT_PAGES - 1), 1);
    EXPECT_EQ(Img_PageHasText(s.img, NSOCR_MAX_DOCUMENT_PAGES), NSOCR_ERROR_INVALID_PARAMETER);
}

// A page that cannot be read (its worker ends on it) is left out and marked; the pages before
// and after it are read, the later ones by a new worker.
TEST_F(Documents, ABadPageIsLeftOutAndEveryOtherPageIsRead)
{
    const QString pdf = path("drei.pdf");
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::textPage({QStringLiteral("Erste Seite.")}),
                                         docfiles::textPage({QStringLiteral("Zweite Seite.")}),
                                         docfiles::textPage({QStringLiteral("Dritte Seite.")})}));
    testenv::ScopedEnv bad("NSOCR_TEST_END_ON_PAGE", QStringLiteral("1"));
    ASSERT_EQ(open(s.img, pdf), 3);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    EXPECT_EQ(blockTexts(s.img), QStringList({QStringLiteral("Erste Seite."), QStringLiteral("Dritte Seite.")}));
    EXPECT_EQ(blockPages(s.img), std::vector<int>({0, 2}));
    EXPECT_EQ(Img_GetPageStatus(s.img, 0), NSOCR_PAGE_READ);
    EXPECT_EQ(Img_GetPageStatus(s.img, 1), NSOCR_PAGE_UNREADABLE);
    EXPECT_EQ(Img_GetPageStatus(s.img, 2), NSOCR_PAGE_READ);
    EXPECT_EQ(Img_GetPageFlags(s.img, 1), NSOCR_PAGE_NO_TEXT);
    EXPECT_EQ(Img_GetPageStatus(s.img, 3), NSOCR_ERROR_INVALID_PARAMETER);
}

// A page larger than a recognition page may be (a poster of 1.8 m) is rendered at a lower
// resolution that fits, and read.
TEST_F(Documents, AnOversizedPageIsReadAtALowerResolution)
{
    const pagerender::Page scanned = shortPage(0);
    const QString poster = path("plakat.pdf");
    ASSERT_TRUE(docfiles::writePdf(poster, {docfiles::imagePage(scanned.image)}, QSizeF(1800, 2546)));
    ASSERT_EQ(open(s.img, poster), 1);
    int w = 0, h = 0;
    ASSERT_EQ(Img_GetSize(s.img, &w, &h), 0);
    EXPECT_LE(w, 20000);
    EXPECT_LE(std::int64_t(w) * h, 96 * 1024 * 1024);
    EXPECT_GT(std::int64_t(w) * h, 48 * 1024 * 1024);  // as large as fits, not a thumbnail
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    EXPECT_EQ(Img_GetPageStatus(s.img, 0), NSOCR_PAGE_READ);
    const QStringList blocks = blockTexts(s.img);
    EXPECT_LE(pagerender::charErrorRate(scanned.text(), blocks.join(' ')), 0.05) << utf8(blocks.join('|'));
}

// A page's text layer is read when the page is asked for, not when the document is opened:
// a document whose third page would end its worker opens, tells the first page's text layer,
// and reads every page but that one.
TEST_F(Documents, ATextLayerIsReadWhenItsPageIsAskedFor)
{
    const QString pdf = path("spaet.pdf");
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::textPage({QStringLiteral("Erste Seite.")}),
                                         docfiles::textPage({QStringLiteral("Zweite Seite.")}),
                                         docfiles::textPage({QStringLiteral("Dritte Seite.")})}));
    testenv::ScopedEnv bad("NSOCR_TEST_END_ON_PAGE", QStringLiteral("2"));
    ASSERT_EQ(open(s.img, pdf), 3);
    EXPECT_EQ(Img_PageHasText(s.img, 0), 1);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    EXPECT_EQ(blockTexts(s.img), QStringList({QStringLiteral("Erste Seite."), QStringLiteral("Zweite Seite.")}));
    EXPECT_EQ(Img_GetPageStatus(s.img, 2), NSOCR_PAGE_UNREADABLE);
}

// A scanned page whose text layer holds only its footer line is recognised, and the footer,
// which recognition does not read the same way, is kept once; a whole text-layer page beside
// it is read from its layer as before.
TEST_F(Documents, AScanWithOneLineOfRealTextIsRecognisedAndKeepsThatLine)
{
    const pagerender::Page scanned = shortPage(0);
    const QString footer = QStringLiteral("Eingescannt durch Poststelle 4711");
    const QString pdf = path("scan-mit-zeile.pdf");
    ASSERT_TRUE(docfiles::writePdf(pdf, {docfiles::imagePageWithFooter(scanned.image, footer),
                                         docfiles::textPage(kLetter)}));
    ASSERT_EQ(open(s.img, pdf), 2);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const QStringList blocks = blockTexts(s.img);
    const std::vector<int> pages = blockPages(s.img);
    ASSERT_EQ(blocks.size(), static_cast<qsizetype>(pages.size()));
    QStringList first, second;
    for (qsizetype i = 0; i < blocks.size(); ++i)
        (pages[static_cast<std::size_t>(i)] == 0 ? first : second) << normalised(blocks[i]);
    EXPECT_EQ(first.count(footer) + first.filter(QStringLiteral("Poststelle")).size(), 2) << utf8(first.join('|'));
    EXPECT_LE(pagerender::charErrorRate(scanned.text(), first.join(' ').remove(footer).trimmed()), 0.02)
        << utf8(first.join('|'));
    EXPECT_EQ(second, kLetter);
    EXPECT_EQ(Img_GetPageFlags(s.img, 0), 0);
}

namespace {

// The blocks of a page that is done, through the page queries.
QStringList pageBlockTexts(int img, int page)
{
    QStringList texts;
    const int n = Img_GetPageBlockCnt(img, page);
    for (int i = 0; i < n; ++i) {
        std::u16string buffer(4096, u'\0');
        if (Img_GetPageBlockText(img, page, i, buffer.data(), int(buffer.size())) >= 0)
            texts << QString::fromUtf16(buffer.c_str());
    }
    return texts;
}

// Follows the job until it ends as a reader does, through the pages listed as done since the
// last look (each one done when it is listed): the pages in the order they were done.
std::vector<int> pagesInOrderDone(int img, int pages)
{
    std::vector<int> order;
    for (;;) {
        const bool ended = Img_OCR(img, 0, 0, NSOCR_OCR_RESULT) != NSOCR_ERROR_PENDING;
        int page = 0;
        while (!isError(page = Img_GetDonePage(img, static_cast<int>(order.size())))) {
            EXPECT_NE(Img_GetPageState(img, page), NSOCR_PAGE_PENDING) << page;
            order.push_back(page);
        }
        // The list ends at the pages done so far, or at the job's last page.
        EXPECT_EQ(page, order.size() < static_cast<std::size_t>(pages) ? NSOCR_ERROR_PENDING : NSOCR_ERROR_INVALID_PARAMETER);
        if (ended)
            return order;
        QThread::msleep(10);
    }
}

}  // namespace

// Pages are handed out as each is done, while the job goes on: a page the reader moved to is
// recognised before the pages between, each page's blocks are there as soon as its state says
// so, and they are the blocks the whole job gives at its end.
TEST_F(Documents, PagesAreHandedOutWhileRecognisedThePreferredOneFirst)
{
    std::vector<pagerender::Page> scans;
    QList<docfiles::PdfPage> pages;
    for (int i = 0; i < 5; ++i) {
        scans.push_back(shortPage(i % 3));
        pages.push_back(docfiles::imagePage(scans.back().image));
    }
    const QString pdf = path("fuenf.pdf");
    ASSERT_TRUE(docfiles::writePdf(pdf, pages));
    ASSERT_EQ(open(s.img, pdf), 5);
    EXPECT_EQ(Img_GetPageState(s.img, 0), NSOCR_ERROR_NO_JOB);
    EXPECT_EQ(Img_GetDonePage(s.img, 0), NSOCR_ERROR_NO_JOB);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_START), 0);
    EXPECT_EQ(Img_PreferPage(s.img, 4), 0);
    EXPECT_EQ(Img_PreferPage(s.img, 5), NSOCR_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Img_GetPageState(s.img, -1), NSOCR_ERROR_INVALID_PARAMETER);
    if (Img_GetPageState(s.img, 3) == NSOCR_PAGE_PENDING) {
        EXPECT_EQ(Img_GetPageBlockCnt(s.img, 3), NSOCR_ERROR_PENDING);
    }
    const std::vector<int> order = pagesInOrderDone(s.img, 5);
    ASSERT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_RESULT), 0);
    ASSERT_EQ(order.size(), 5u);
    std::vector<int> each = order;
    std::sort(each.begin(), each.end());
    EXPECT_EQ(each, (std::vector<int>{0, 1, 2, 3, 4}));
    // Pages 0 and 1 may already be under way when the preference comes; page 4 comes next.
    const auto at = [&](int page) { return std::find(order.begin(), order.end(), page) - order.begin(); };
    EXPECT_LT(at(4), at(2));
    EXPECT_LT(at(4), at(3));
    QStringList all;
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(Img_GetPageState(s.img, p), NSOCR_PAGE_READ);
        const QStringList texts = pageBlockTexts(s.img, p);
        EXPECT_LE(pagerender::charErrorRate(scans[std::size_t(p)].text(), texts.join(' ')), 0.02) << p;
        all << texts;
    }
    EXPECT_EQ(all, blockTexts(s.img));
}

// A recognition worker that ends on a document's page costs that page: the job goes on with a
// new worker and reads the others.
TEST_F(Documents, AWorkerEndingOnAPageCostsOnlyThatPage)
{
    const pagerender::Page one = shortPage(0), two = shortPage(1);
    const QImage odd = two.image.scaledToWidth(two.image.width() * 9 / 10);
    const QString tiff = path("drei.tif");
    ASSERT_TRUE(docfiles::writeTiff(tiff, {one.image, odd, one.image}));
    // Workers started with the setting (the fixture's started before it).
    ASSERT_EQ(Engine_Uninitialize(), 0);
    testenv::ScopedEnv bad("NSOCR_TEST_END_ON_WIDTH", QString::number(odd.width()));
    Session fresh;
    ASSERT_EQ(fresh.rc, 0);
    ASSERT_EQ(open(fresh.img, tiff), 3);
    ASSERT_EQ(Img_OCR(fresh.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    EXPECT_EQ(Img_GetPageState(fresh.img, 1), NSOCR_PAGE_UNREADABLE);
    EXPECT_EQ(Img_GetPageStatus(fresh.img, 1), NSOCR_PAGE_UNREADABLE);
    for (int page : {0, 2}) {
        EXPECT_EQ(Img_GetPageState(fresh.img, page), NSOCR_PAGE_READ);
        EXPECT_LE(pagerender::charErrorRate(one.text(), pageBlockTexts(fresh.img, page).join(' ')), 0.02) << page;
    }
    const std::vector<int> kept = blockPages(fresh.img);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 1), 0);
    EXPECT_FALSE(kept.empty());
}

// Headings as the page shows them: in a text layer by their font sizes, on a scanned page by
// the heights of their lines. Body text, bold or not, is no heading; the levels follow the
// sizes (22, 17 and 15 pt above 12 pt text).
TEST_F(Documents, HeadingsAreFoundInATextLayerAndOnAScannedPage)
{
    const QStringList sample = pagerender::sampleParagraphs();
    const docfiles::PdfPage page = docfiles::textPageWithHeadings(
        {QStringLiteral("Jahresbericht"), sample.at(0), QStringLiteral("Die Finanzen"), sample.at(1),
         QStringLiteral("Ausgaben im Einzelnen"), sample.at(2)},
        {1, 0, 2, 0, 3, 0});
    const QString pdf = path("bericht.pdf");
    ASSERT_TRUE(docfiles::writePdf(pdf, {page, docfiles::imagePage(docfiles::scannedPage(page))}));
    ASSERT_EQ(open(s.img, pdf), 2);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);

    const QStringList texts = blockTexts(s.img);
    const std::vector<int> pages = blockPages(s.img);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p == 0 ? "text layer" : "scanned");
        QStringList seen;
        std::vector<int> levels;
        for (int i = 0; i < Img_GetBlockCnt(s.img); ++i) {
            int blk = 0;
            if (pages.at(std::size_t(i)) != p || Img_GetBlock(s.img, i, &blk) != 0)
                continue;
            seen << normalised(texts.at(i));
            levels.push_back(Blk_GetHeading(blk));
        }
        ASSERT_EQ(seen.size(), page.paragraphs.size()) << utf8(seen.join('|'));
        EXPECT_EQ(seen.at(0), page.paragraphs.at(0));
        EXPECT_EQ(seen.at(2), page.paragraphs.at(2));
        EXPECT_EQ(seen.at(4), page.paragraphs.at(4));
        EXPECT_EQ(levels, std::vector<int>({1, 0, 2, 0, 3, 0}));
    }
    EXPECT_EQ(Blk_GetHeading(s.img), NSOCR_ERROR_INVALID_HANDLE);
}

// A manual typeset by XeLaTeX with an outline: its headings are the outline's entries, in the
// document's order, with the outline's depths; nothing else on its pages is a heading, nor a
// line of its table of contents. Section 3's number stands apart in the margin.
TEST_F(Documents, AManualsOutlineNamesItsHeadings)
{
    ASSERT_EQ(open(s.img, QStringLiteral(PAGEVOX_TEST_DATA "/quran-de-doc.pdf")), 3);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const QStringList texts = blockTexts(s.img);
    QStringList headings;
    std::vector<int> levels;
    for (int i = 0; i < Img_GetBlockCnt(s.img); ++i) {
        int blk = 0;
        ASSERT_EQ(Img_GetBlock(s.img, i, &blk), 0);
        if (const int level = Blk_GetHeading(blk); level > 0) {
            headings << normalised(texts.at(i));
            levels.push_back(level);
        }
    }
    EXPECT_EQ(utf8(headings.join('|')),
              "Contents|1 Introduction|2 Loading The Package|Options of The Package|"
              "4 Differences between quran and quran-de|4.1 How to Change the Current German Translation|"
              "4.2 How to Get the Name of Current German Translation|4.3 How to Typeset the German Translation");
    EXPECT_EQ(levels, std::vector<int>({1, 1, 1, 1, 1, 2, 2, 2}));
    // The title and author its file names.
    char16_t text[256];
    ASSERT_EQ(Img_GetDocumentInfo(s.img, NSOCR_INFO_TITLE, text, 256), 20);
    EXPECT_EQ(std::u16string(text), u"The quran-de Package");
    ASSERT_GT(Img_GetDocumentInfo(s.img, NSOCR_INFO_AUTHOR, text, 256), 0);
    EXPECT_EQ(std::u16string(text), u"Seiied-Mohammad-Javad Razavian");
    EXPECT_EQ(Img_GetDocumentInfo(s.img, 3, text, 256), NSOCR_ERROR_INVALID_PARAMETER);
}

namespace {

// The head fields of an opened document's first letter block, TAB-parted as the engine gives
// them; empty when its first page has none.
QStringList firstLetterHead(int img)
{
    for (int i = 0; i < Img_GetBlockCnt(img); ++i) {
        int blk = 0;
        if (Img_GetBlock(img, i, &blk) == 0 && Blk_GetKind(blk) == NSOCR_BLOCK_LETTER) {
            std::u16string text(static_cast<std::size_t>(std::max(Blk_GetText(blk, nullptr, 0, 0), 0)) + 1, u'\0');
            Blk_GetText(blk, text.data(), static_cast<int>(text.size()), 0);
            return QString::fromStdU16String(text.c_str()).split('\t');
        }
    }
    return {};
}

}  // namespace

// Letters typeset by KOMA-Script and by hand, and pages that are none, read through the real
// worker: a letter's head comes first as one block (sender, recipient, date, subject), the text
// goes on with the salutation; a page that is no letter has no head. The same letter scanned at
// 300 dpi and recognised gives the same head.
TEST_F(Documents, ALettersHeadComesFirstFromItsTextLayerAndFromItsScan)
{
    for (const nsocr::test::LetterFile& letter : nsocr::test::letterFiles(PAGEVOX_LETTERS_DIR)) {
        SCOPED_TRACE(letter.file);
        ASSERT_GE(open(s.img, QString::fromStdString(letter.file)), 1);
        ASSERT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_RUN_SYNC), 0);
        const QStringList head = firstLetterHead(s.img);
        if (!letter.letter) {
            EXPECT_TRUE(head.isEmpty()) << utf8(head.join('|'));
            continue;
        }
        ASSERT_EQ(head.size(), 5);
        EXPECT_EQ(utf8(head.at(0)), letter.want.sender);
        EXPECT_EQ(utf8(head.at(2)), letter.want.date);
        EXPECT_EQ(utf8(head.at(3)), letter.want.subject);
        int first = 0;
        ASSERT_EQ(Img_GetBlock(s.img, 0, &first), 0);
        EXPECT_EQ(Blk_GetKind(first), NSOCR_BLOCK_LETTER);
    }

    // The first letter as a scan: its page rendered and opened as a picture.
    const std::string pdf = std::string(PAGEVOX_LETTERS_DIR) + "/koma_din5008b.pdf";
    const QString png = path("brief.png");
    ASSERT_EQ(QProcess::execute("pdftoppm", {"-r", "300", "-gray", "-png", "-singlefile", QString::fromStdString(pdf),
                                             path("brief")}),
              0);
    ASSERT_EQ(open(s.img, png), 1);
    ASSERT_EQ(Img_OCR(s.img, 0, 0, NSOCR_OCR_RUN_SYNC), 0);
    const QStringList head = firstLetterHead(s.img);
    ASSERT_EQ(head.size(), 5) << utf8(blockTexts(s.img).join('|'));
    EXPECT_EQ(utf8(head.at(0)), "Stadtwerke Musterstadt GmbH");
    EXPECT_EQ(utf8(head.at(2)), "12. März 2026");
    EXPECT_EQ(utf8(head.at(3)), "Ihre Jahresabrechnung 2025");
    EXPECT_TRUE(blockTexts(s.img).at(1).startsWith("Sehr geehrte")) << utf8(blockTexts(s.img).at(1));
}

// A real manual's table of contents, its titles and page numbers parted by dot leaders, is read
// from its text layer, not recognised (recognition read the leaders as marks: "Setzer .....:.
// 222.22..."), each line as its title and page.
TEST_F(Documents, AManualsTableOfContentsIsReadFromItsTextLayer)
{
    ASSERT_EQ(open(s.img, QStringLiteral(PAGEVOX_TEST_DATA "/l2kurz-inhalt.pdf")), 2);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const QString text = blockTexts(s.img).join("\r\n");
    for (const char* line : {"1.2.1. Autor, Designer und Setzer 5", "1.2.2. Layout-Design 6", "2.6. Pakete 13"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << utf8(text);
    EXPECT_FALSE(text.contains("..")) << utf8(text);
    EXPECT_FALSE(text.contains(". .")) << utf8(text);
}
