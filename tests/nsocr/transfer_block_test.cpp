// A bill's transfer code through the C ABI: a page with text and an EPC QR code gives its text
// blocks and, after them, one block of kind NSOCR_BLOCK_TRANSFER holding the code's payload,
// whether the page is recognised from its picture or read from a PDF's text layer.
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "qr_fixture.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <functional>

using namespace nsocrtest;

namespace {

struct PageBlock {
    QString text;
    int kind = -1;
};

std::vector<PageBlock> pageBlocks(int img, int page)
{
    std::vector<PageBlock> out;
    const int n = Img_GetPageBlockCnt(img, page);
    for (int i = 0; i < n && !isError(n); ++i) {
        const int len = Img_GetPageBlockText(img, page, i, nullptr, 0);
        std::u16string buf(static_cast<std::size_t>(std::max(len, 0)) + 1, u'\0');
        if (isError(len) || Img_GetPageBlockText(img, page, i, buf.data(), len + 1) != len)
            return {};
        out.push_back({QString::fromUtf16(buf.data(), len), Img_GetPageBlockKind(img, page, i)});
    }
    return out;
}

// An A4 PDF of one page that `draw` paints at 300 dpi, text in DejaVu Sans 12 pt.
bool writePdf(const QString& path, const std::function<void(QPainter&, QSize)>& draw)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    QPainter p;
    if (!p.begin(&writer))
        return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    p.setFont(font);
    draw(p, QSize(writer.width(), writer.height()));
    return p.end();
}

// A bill as office programs write it: its text as a text layer, the code a picture below it
// (modules of 5 pixels at 300 dpi, 23 mm across).
bool writeBill(const QString& path, const QStringList& paragraphs, const QImage& code)
{
    return writePdf(path, [&](QPainter& p, QSize size) {
        const QFontMetrics fm(p.font(), p.device());
        const QRect column(250, 0, size.width() - 500, 2000);
        int y = 250;
        for (const QString& paragraph : paragraphs) {
            p.drawText(column.translated(0, y), Qt::TextWordWrap, paragraph);
            y += fm.boundingRect(column, Qt::TextWordWrap, paragraph).height() + fm.lineSpacing();
        }
        p.drawImage(QPoint(250, y + 100), code);
    });
}

void expectTextThenCode(const std::vector<PageBlock>& blocks)
{
    ASSERT_GE(blocks.size(), 2u);
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].kind, NSOCR_BLOCK_TEXT) << blocks[i].text.toStdString();
        EXPECT_FALSE(blocks[i].text.contains(QStringLiteral("BCD")));
    }
    EXPECT_EQ(blocks.back().kind, NSOCR_BLOCK_TRANSFER);
    EXPECT_EQ(blocks.back().text, QString::fromUtf8(qrfixture::kPayload));
}

class TransferBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.rc, 0);
        dir = testenv::makeDir(QStringLiteral("transfer"));
        code = qrfixture::qrCode(qrfixture::kPayload, 5);
        ASSERT_FALSE(code.isNull());
    }

    Session s;
    QString dir;
    QImage code;
};

}  // namespace

TEST_F(TransferBlocks, APictureOfABillGivesItsTextThenItsCode)
{
    const pagerender::Page bill = pagerender::renderParagraphs({pagerender::sampleParagraphs().at(0)});
    const QString png = dir + "/rechnung.png";
    ASSERT_TRUE(pagerender::savePng(qrfixture::withCode(bill.image, code, QPoint(300, 2400)), png));
    ASSERT_EQ(Img_OpenDocument(s.img, png.toUtf8().constData()), 1);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const std::vector<PageBlock> blocks = pageBlocks(s.img, 0);
    expectTextThenCode(blocks);
    QStringList text;
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
        text << blocks[i].text;
    EXPECT_LE(pagerender::charErrorRate(bill.text(), text.join(' ')), 0.02) << text.join('|').toStdString();
}

TEST_F(TransferBlocks, APdfReadFromItsTextLayerGivesItsCodeToo)
{
    const QStringList paragraphs = pagerender::sampleParagraphs().mid(0, 3);
    const QString pdf = dir + "/rechnung.pdf";
    ASSERT_TRUE(writeBill(pdf, paragraphs, code));
    ASSERT_EQ(Img_OpenDocument(s.img, pdf.toUtf8().constData()), 1);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const std::vector<PageBlock> blocks = pageBlocks(s.img, 0);
    expectTextThenCode(blocks);
    EXPECT_EQ(blocks.size(), std::size_t(paragraphs.size()) + 1);
}

// A text page without a code, and one whose code is no transfer code, have no such block.
TEST_F(TransferBlocks, PagesWithoutATransferCodeHaveNone)
{
    const QString pdf = dir + "/brief.pdf";
    const QImage other = qrfixture::qrCode("https://example.org/rechnung", 5);
    ASSERT_FALSE(other.isNull());
    ASSERT_TRUE(writeBill(pdf, pagerender::sampleParagraphs().mid(0, 3), other));
    ASSERT_EQ(Img_OpenDocument(s.img, pdf.toUtf8().constData()), 1);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const std::vector<PageBlock> blocks = pageBlocks(s.img, 0);
    ASSERT_EQ(blocks.size(), 3u);
    for (const PageBlock& b : blocks)
        EXPECT_EQ(b.kind, NSOCR_BLOCK_TEXT);
}

// A scanned bill whose PDF carries a line of text its picture does not show (white on white):
// its text layer holds little of the page, so the page is recognised and the layer's line
// kept; the code, found by recognition, stays the page's last block.
TEST_F(TransferBlocks, AScannedBillKeepsItsCodeLastBehindTheLayersLines)
{
    const pagerender::Page bill = pagerender::renderParagraphs({pagerender::sampleParagraphs().at(0)});
    const QImage scan = qrfixture::withCode(bill.image, code, QPoint(300, 2400));
    const QString hidden = QStringLiteral("Vertragskonto 4711 0815 Abschlag");
    const QString pdf = dir + "/scan.pdf";
    ASSERT_TRUE(writePdf(pdf, [&](QPainter& p, QSize size) {
        p.drawImage(QRect(QPoint(0, 0), size), scan);
        p.setPen(Qt::white);
        p.drawText(250, size.height() - 250, hidden);
    }));
    ASSERT_EQ(Img_OpenDocument(s.img, pdf.toUtf8().constData()), 1);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const std::vector<PageBlock> blocks = pageBlocks(s.img, 0);
    expectTextThenCode(blocks);
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(blocks[blocks.size() - 2].text, hidden);
}

// A code that names its character set in an ECI header (ISO-8859-15 here) has zbar convert its
// text with iconv inside the locked worker: the converter, loaded before the lock, serves it.
TEST_F(TransferBlocks, ACodeNamingItsCharacterSetIsReadInsideTheSandbox)
{
    const QString payload = QStringLiteral("BCD\n002\n8\nSCT\n\nŠebesta & Köhler OHG\nDE89370400440532013000\n"
                                           "EUR19.99\n\n\nBeitrag 2026 in €");
    const QImage eci = qrfixture::eciCode(payload, "iso-8859-15", 5);
    ASSERT_FALSE(eci.isNull()) << "segno (python3-segno) missing?";
    const pagerender::Page bill = pagerender::renderParagraphs({pagerender::sampleParagraphs().at(1)});
    const QString png = dir + "/eci.png";
    ASSERT_TRUE(pagerender::savePng(qrfixture::withCode(bill.image, eci, QPoint(300, 2400)), png));
    ASSERT_EQ(Img_OpenDocument(s.img, png.toUtf8().constData()), 1);
    ASSERT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
    const std::vector<PageBlock> blocks = pageBlocks(s.img, 0);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().kind, NSOCR_BLOCK_TRANSFER);
    EXPECT_EQ(blocks.back().text, payload);
}
