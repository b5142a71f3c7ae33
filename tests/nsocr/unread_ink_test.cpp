// Ink that recognition left unread, on small pages drawn here at 300 dpi: text lines without
// word boxes come back, rules, frames, dot leaders and pictures do not.
#include "qr_fixture.h"
#include "worker/unread_ink.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

#include <memory>

using namespace nsocr::worker;
using InkBox = nsocr::worker::Box;  // Leptonica has a Box of its own

namespace {

constexpr int kWidth = 1800, kHeight = 1400;

struct PixFree {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixFree>;

PixPtr toPix(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    PixPtr pix(pixCreate(grey.width(), grey.height(), 8));
    pixSetResolution(pix.get(), 300, 300);
    for (int y = 0; y < grey.height(); ++y) {
        l_uint32* row = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
        const uchar* src = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(row, x, src[x]);
    }
    return pix;
}

// A white page at 300 dpi and a painter in DejaVu Sans 12 pt on it.
struct Drawing {
    Drawing() : image(kWidth, kHeight, QImage::Format_Grayscale8)
    {
        image.fill(Qt::white);
        image.setDotsPerMeterX(11811);
        image.setDotsPerMeterY(11811);
        painter = std::make_unique<QPainter>(&image);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSizeF(12);
        painter->setFont(f);
        painter->setPen(Qt::black);
    }

    // Draws a line of text with its top-left at (x, y); returns its ink's box.
    InkBox text(const QString& s, int x, int y)
    {
        const QFontMetrics fm(painter->font(), &image);
        painter->drawText(x, y + fm.ascent(), s);
        const QRect r = fm.tightBoundingRect(s).translated(x, y + fm.ascent());
        return {double(r.left()), double(r.top()), double(r.right() + 1), double(r.bottom() + 1)};
    }

    PixPtr finish()
    {
        painter.reset();
        return toPix(image);
    }

    QImage image;
    std::unique_ptr<QPainter> painter;
};

// Soft shades of every grey with grain in every pixel, as a photo shows.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    QRandomGenerator rng(7);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double shade = 0.5 + 0.25 * std::sin(u * 9 + v * 4) + 0.2 * std::cos(v * 11 - u * 3);
            row[x] = uchar(std::clamp(int(shade * 255) + int(rng.bounded(60)) - 30, 0, 255));
        }
    }
    return image;
}

bool contains(const InkBox& outer, const InkBox& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// The region hugs the line: no more than half a line height larger on any side.
bool hugs(const InkBox& region, const InkBox& line)
{
    const double slack = (line.bottom - line.top) / 2;
    return contains(region, line) &&
           contains({line.left - slack, line.top - slack, line.right + slack, line.bottom + slack}, region);
}

std::string describe(const std::vector<InkBox>& boxes)
{
    std::string s;
    for (const InkBox& b : boxes)
        s += "[" + std::to_string(int(b.left)) + "," + std::to_string(int(b.top)) + " - " +
             std::to_string(int(b.right)) + "," + std::to_string(int(b.bottom)) + "] ";
    return s;
}

}  // namespace

TEST(UnreadInk, TheLinesWithoutWordsComeBackAndNoOthers)
{
    Drawing d;
    const QStringList texts = {
        QStringLiteral("Stadtwerke Musterstadt GmbH, Postfach 12 34"),
        QStringLiteral("Zu zahlender Betrag: 147,30 €"),
        QStringLiteral("Bitte überweisen Sie den Betrag bis zum 15. März."),
        QStringLiteral("Fällig am 28.02.2027"),
        QStringLiteral("Mit freundlichen Grüßen"),
    };
    std::vector<InkBox> lines;
    for (int i = 0; i < texts.size(); ++i)
        lines.push_back(d.text(texts[i], 120 + (i % 2) * 500, 100 + i * 160));
    const PixPtr page = d.finish();

    // Word boxes for lines 0, 2 and 4, one box a word: the ink between words is covered by
    // neither, yet belongs to a line that was read.
    std::vector<InkBox> words;
    for (int i : {0, 2, 4}) {
        const InkBox& l = lines[i];
        const double third = (l.right - l.left) / 3;
        for (int w = 0; w < 3; ++w)
            words.push_back({l.left + w * third, l.top, l.left + (w + 1) * third - 12, l.bottom});
    }
    // The page's own resolution, and a wrong one (a guess from a page mostly picture): the
    // words tell its scale then.
    for (const int ppi : {300, 66}) {
        pixSetResolution(page.get(), ppi, ppi);
        const std::vector<InkBox> found = UncoveredTextRegions(page.get(), words);
        ASSERT_EQ(found.size(), 2u) << ppi << " dpi: " << describe(found);
        EXPECT_TRUE(hugs(found[0], lines[1])) << ppi << " dpi: " << describe(found);
        EXPECT_TRUE(hugs(found[1], lines[3])) << ppi << " dpi: " << describe(found);
    }

    // With every line's box given, nothing is left.
    EXPECT_TRUE(UncoveredTextRegions(page.get(), lines).empty());
}

TEST(UnreadInk, MarksThatAreNoText)
{
    const struct {
        const char* what;
        void (*draw)(Drawing&);
        std::size_t pictures;
    } cases[] = {
        {"rules", [](Drawing& d) {
             d.painter->fillRect(100, 200, 1500, 6, Qt::black);
             d.painter->fillRect(100, 400, 1500, 2, Qt::black);
             d.painter->fillRect(900, 500, 4, 700, Qt::black);
         }, 0},
        {"a frame", [](Drawing& d) {
             d.painter->setPen(QPen(Qt::black, 4));
             d.painter->drawRect(100, 100, 1400, 900);
         }, 0},
        {"a dot leader", [](Drawing& d) { d.text(QString(60, QLatin1Char('.')), 100, 300); }, 0},
        {"a row of dashes", [](Drawing& d) { d.text(QString(40, QLatin1Char('-')), 100, 300); }, 0},
        {"a row of bullets", [](Drawing& d) {
             d.painter->setBrush(Qt::black);
             for (int i = 0; i < 20; ++i)
                 d.painter->drawEllipse(100 + i * 40, 300, 24, 24);
         }, 0},
        {"a line drawing", [](Drawing& d) {
             // Short strokes every way, as a leaf or a map in line art: rows of letter-sized
             // marks, none standing on a baseline; together a picture.
             QRandomGenerator rng(11);
             for (int i = 0; i < 300; ++i) {
                 const QPointF a(200 + rng.bounded(1400), 200 + rng.bounded(900));
                 const double angle = rng.bounded(6.283), length = 15 + rng.bounded(60.0);
                 d.painter->setPen(QPen(Qt::black, 3 + rng.bounded(6)));
                 d.painter->drawLine(a, a + QPointF(std::cos(angle) * length, std::sin(angle) * length));
             }
         }, 1},
        {"a photo", [](Drawing& d) { d.painter->drawImage(200, 300, photo(900, 600)); }, 1},
        {"a QR code", [](Drawing& d) {
             d.painter->drawImage(300, 300, qrfixture::qrCode(qrfixture::kPayload, 6));
         }, 0},
    };
    for (const auto& c : cases) {
        Drawing d;
        c.draw(d);
        const PixPtr page = d.finish();
        const UnreadInk ink = FindUnreadInk(page.get(), {});
        EXPECT_TRUE(ink.lines.empty()) << c.what << ": " << describe(ink.lines);
        EXPECT_EQ(ink.pictures.size(), c.pictures) << c.what << ": " << describe(ink.pictures);
    }
}

TEST(UnreadInk, TextInsideAFrameOrBesideAPictureIsText)
{
    Drawing d;
    d.painter->setPen(QPen(Qt::black, 4));
    d.painter->drawRect(100, 100, 1000, 200);
    d.painter->fillRect(100, 600, 500, 500, Qt::black);
    d.painter->setPen(Qt::black);
    const InkBox framed = d.text(QStringLiteral("Offener Betrag 58,00 €"), 160, 170);
    const InkBox beside = d.text(QStringLiteral("Abbildung 1"), 700, 800);
    const PixPtr page = d.finish();
    const UnreadInk ink = FindUnreadInk(page.get(), {});
    ASSERT_EQ(ink.lines.size(), 2u) << describe(ink.lines);
    EXPECT_TRUE(hugs(ink.lines[0], framed)) << describe(ink.lines);
    EXPECT_TRUE(hugs(ink.lines[1], beside)) << describe(ink.lines);
    EXPECT_EQ(ink.pictures.size(), 1u) << describe(ink.pictures);
}
