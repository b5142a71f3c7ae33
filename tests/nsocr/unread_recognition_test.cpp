// Nothing left unread through the C ABI: lines the automatic page layout drops (an amount set
// far to the right, a line in a light grey box, lines beside a picture) are read where they
// stand, and a picture is one figure block without the marks recognised in it.
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace nsocrtest;

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// An A4 page at 300 dpi drawn line by line in DejaVu Sans 12 pt, recording what was drawn in
// reading order.
class Sheet {
public:
    Sheet() : image_(2480, 3508, QImage::Format_Grayscale8)
    {
        image_.fill(Qt::white);
        image_.setDotsPerMeterX(11811);
        image_.setDotsPerMeterY(11811);
        p_ = std::make_unique<QPainter>(&image_);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSizeF(12);
        f.setStyleStrategy(QFont::PreferAntialias);
        p_->setFont(f);
        p_->setPen(Qt::black);
    }

    int lineSpacing() const { return QFontMetrics(p_->font(), &image_).lineSpacing(); }
    int advance(const QString& s) const { return QFontMetrics(p_->font(), &image_).horizontalAdvance(s); }

    // Draws a line with its top at y; it is part of the text that is to be read.
    void line(const QString& s, int x, int y)
    {
        p_->drawText(x, y + QFontMetrics(p_->font(), &image_).ascent(), s);
        text_ << s;
    }

    // A picture as a photo shows: soft shades of every grey with grain in every pixel.
    void photo(const QRect& r)
    {
        QImage picture(r.size(), QImage::Format_Grayscale8);
        QRandomGenerator rng(7);
        for (int y = 0; y < r.height(); ++y) {
            uchar* row = picture.scanLine(y);
            for (int x = 0; x < r.width(); ++x) {
                const double u = double(x) / r.width(), v = double(y) / r.height();
                const double shade = 0.5 + 0.25 * std::sin(u * 9 + v * 4) + 0.2 * std::cos(v * 11 - u * 3);
                row[x] = uchar(std::clamp(int(shade * 255) + int(rng.bounded(60)) - 30, 0, 255));
            }
        }
        p_->drawImage(r.topLeft(), picture);
    }

    // A drawing of short strokes and blots, as a leaf or a map in line art shows.
    void sketch(const QRect& r, int strokes)
    {
        QRandomGenerator rng(11);
        p_->save();
        for (int i = 0; i < strokes; ++i) {
            const QPointF a(r.left() + rng.bounded(r.width()), r.top() + rng.bounded(r.height()));
            const double angle = rng.bounded(6.283), length = 15 + rng.bounded(60.0);
            p_->setPen(QPen(Qt::black, 3 + rng.bounded(6)));
            p_->drawLine(a, a + QPointF(std::cos(angle) * length, std::sin(angle) * length));
        }
        p_->restore();
    }

    void box(const QRect& r, int grey) { p_->fillRect(r, QColor(grey, grey, grey)); }

    QImage finish()
    {
        p_.reset();
        return image_;
    }
    QString text() const { return text_.join(QStringLiteral("\r\n")); }

private:
    QImage image_;
    std::unique_ptr<QPainter> p_;
    QStringList text_;
};

// A utility company's letter: its head, a paragraph, the amount due set far to the right
// `amountGap` lines below it, the amount again on two lines in a grey box (`boxGrey`, 255:
// none), a customer number in another, a paragraph, two lines `photoGap` pixels right of a photo
// (or of where it would stand), the closing.
pagerender::Page utilityLetter(int boxGrey = 225, int photoGap = 60, int amountGap = 3, bool photo = true)
{
    Sheet s;
    const int left = 250, right = 2230;
    int y = 250;
    const int ls = s.lineSpacing();
    const auto lines = [&](const QStringList& ls_) {
        for (const QString& l : ls_) {
            s.line(l, left, y);
            y += ls;
        }
        y += ls;
    };
    lines({QStringLiteral("Stadtwerke Neustadt GmbH, Am Wasserturm 3, 12345 Neustadt")});
    lines({QStringLiteral("Frau Erika Köhler"), QStringLiteral("Lindenstraße 17"), QStringLiteral("12345 Neustadt")});
    lines({QStringLiteral("Jahresabrechnung Strom und Wasser 2026")});
    lines({QStringLiteral("Sehr geehrte Frau Köhler,"),
           QStringLiteral("mit diesem Schreiben erhalten Sie Ihre Abrechnung für das vergangene Jahr."),
           QStringLiteral("Ihr Verbrauch ist gegenüber dem Vorjahr leicht gestiegen.")});
    y += amountGap * ls;
    const QString amount = QStringLiteral("Nachzahlung: 147,30 €");
    s.line(amount, right - s.advance(amount), y);
    y += ls;
    const QString due = QStringLiteral("fällig am 28.02.2027");
    s.line(due, right - s.advance(due), y);
    y += 4 * ls;
    s.box(QRect(left - 20, y - 20, 1100, 2 * ls + 40), boxGrey);
    s.line(QStringLiteral("Offener Betrag: 147,30 €"), left, y);
    y += ls;
    s.line(QStringLiteral("zahlbar bis 28.02.2027"), left, y);
    y += 3 * ls;
    s.box(QRect(left - 20, y - 20, 1500, ls + 40), boxGrey);
    s.line(QStringLiteral("Kundennummer 40 17 22 - bitte stets angeben"), left, y);
    y += 3 * ls;
    lines({QStringLiteral("Den Betrag buchen wir wie gewohnt von Ihrem Konto ab."),
           QStringLiteral("Bei Fragen erreichen Sie uns werktags von 8 bis 18 Uhr.")});
    const QRect picture(left, y, 700, 520);
    if (photo)
        s.photo(picture);
    int by = y + 120;
    for (const QString& l : {QStringLiteral("Neu: Ihr Kundenportal"), QStringLiteral("Zählerstand online melden")}) {
        s.line(l, left + 700 + photoGap, by);
        by += ls;
    }
    y += 520 + 2 * ls;
    lines({QStringLiteral("Mit freundlichen Grüßen"), QStringLiteral("Ihre Stadtwerke Neustadt")});
    pagerender::Page page;
    page.image = s.finish();
    page.blocks = {s.text()};
    return page;
}

// Kinds of the image's blocks, in order.
std::vector<int> blockKinds(int img)
{
    std::vector<int> kinds;
    const int n = Img_GetBlockCnt(img);
    for (int i = 0; i < n; ++i) {
        int blk = 0;
        kinds.push_back(Img_GetBlock(img, i, &blk) == 0 ? Blk_GetKind(blk) : -1);
    }
    return kinds;
}

class UnreadRecognition : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.rc, 0);
        dir = testenv::makeDir(QStringLiteral("unread"));
    }

    // The page's blocks as recognised through the ABI.
    QStringList read(const QImage& image, const char* name)
    {
        const QString path = dir + "/" + name + ".png";
        EXPECT_TRUE(pagerender::savePng(image, path));
        Img_Unload(s.img);
        EXPECT_EQ(Img_LoadFile(s.img, path.toUtf8().constData()), 0);
        EXPECT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
        return blockTexts(s.img);
    }

    Session s;
    QString dir;
};

}  // namespace

// Two lines of the amount due in a grey box, a customer number in another: the page's layout
// drops all three (watched with the tesseract command and through the engine: boxes of grey 150
// and darker), whether the photo stands well apart from the lines beside it or close. Read
// again, the page reads as well as the same letter without the boxes and the photo.
TEST_F(UnreadRecognition, LinesTheLayoutDropsAreReadWhereTheyStand)
{
    const pagerender::Page plain = utilityLetter(255, 60, 8, false);
    const double plainRate = pagerender::charErrorRate(plain.text(), read(plain.image, "plain").join("\r\n"));
    for (const auto& [boxGrey, photoGap] : {std::pair{150, 30}, std::pair{140, 12}}) {
        const pagerender::Page page = utilityLetter(boxGrey, photoGap, 8);
        const QStringList blocks = read(page.image, "traps");
        const double rate = pagerender::charErrorRate(page.text(), blocks.join("\r\n"));
        EXPECT_LE(rate, plainRate + 0.005) << boxGrey << " grey, photo " << photoGap << " px apart: "
                                           << utf8(blocks.join(" | "));
    }
}

// A picture between two paragraphs is one figure block where it stands, what its marks look
// like read as no word: a photo (Tesseract's layout sees a picture) and a line drawing (read as
// lines of stray letters).
TEST_F(UnreadRecognition, APictureIsOneFigureWithoutMarks)
{
    const struct {
        const char* what;
        void (*draw)(Sheet&, const QRect&);
    } pictures[] = {
        {"photo", [](Sheet& s, const QRect& r) { s.photo(r); }},
        {"drawing", [](Sheet& s, const QRect& r) { s.sketch(r, 300); }},
    };
    for (const auto& picture : pictures) {
        Sheet sheet;
        const int ls = sheet.lineSpacing();
        sheet.line(QStringLiteral("Unser neues Wasserwerk am Stadtrand ist seit März in Betrieb."), 250, 400);
        sheet.line(QStringLiteral("Es versorgt rund zwanzigtausend Haushalte mit Trinkwasser."), 250, 400 + ls);
        picture.draw(sheet, QRect(250, 400 + 3 * ls, 1400, 900));
        sheet.line(QStringLiteral("Besichtigungen bieten wir jeden ersten Samstag im Monat an."), 250, 1500 + 3 * ls);
        const QString text = sheet.text();
        const QStringList blocks = read(sheet.finish(), picture.what);
        const std::vector<int> kinds = blockKinds(s.img);
        ASSERT_EQ(std::count(kinds.begin(), kinds.end(), NSOCR_BLOCK_FIGURE), 1)
            << picture.what << ": " << utf8(blocks.join(" | "));
        const auto figure = std::find(kinds.begin(), kinds.end(), NSOCR_BLOCK_FIGURE) - kinds.begin();
        EXPECT_TRUE(blocks.at(figure).isEmpty()) << picture.what;
        EXPECT_GT(figure, 0) << picture.what;
        EXPECT_LT(figure, qsizetype(blocks.size()) - 1) << picture.what << ": " << utf8(blocks.join(" | "));
        EXPECT_LE(pagerender::charErrorRate(text, blocks.join("\r\n")), 0.01)
            << picture.what << ": " << utf8(blocks.join(" | "));
    }
}
