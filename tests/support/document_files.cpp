#include "document_files.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <leptonica/allheaders.h>

#include <algorithm>

namespace docfiles {
namespace {

constexpr int kDpi = 300;
constexpr int kMargin = 250;

QStringList wrap(const QString& text, const QFontMetrics& fm, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Text in 12 pt; a heading (level 1 to 3) in bold, the larger the higher its level; a bold line
// (4) at the text's size.
void useTextFont(QPainter& p, int heading = 0)
{
    constexpr double kHeadingPoints[] = {12, 22, 17, 15, 12};
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(kHeadingPoints[std::clamp(heading, 0, 4)]);
    font.setBold(heading > 0);
    p.setFont(font);
    p.setPen(Qt::black);
}

void drawText(QPainter& p, const PdfPage& page, const QSize& size)
{
    int y = kMargin;
    for (qsizetype i = 0; i < page.paragraphs.size(); ++i) {
        useTextFont(p, page.headings.value(i, 0));
        const QFontMetrics fm(p.font(), p.device());
        for (const QString& line : wrap(page.paragraphs.at(i), fm, size.width() - 2 * kMargin)) {
            p.drawText(kMargin, y + fm.ascent(), line);
            y += fm.lineSpacing();
        }
        if (page.headings.value(i, 0) != kBoldLine)
            y += fm.lineSpacing();
    }
    useTextFont(p);
}

// The head two lines above the text's top margin, the foot line at the bottom margin: far
// enough from the text to stand apart. In the font drawText set.
void drawHeadAndFoot(QPainter& p, const PdfPage& page, const QSize& size)
{
    const QFontMetrics fm(p.font(), p.device());
    if (!page.head.isEmpty())
        p.drawText(kMargin, kMargin - 2 * fm.lineSpacing() + fm.ascent(), page.head);
    if (!page.foot.isEmpty())
        p.drawText(kMargin, size.height() - kMargin + fm.ascent(), page.foot);
}

}  // namespace

bool writePdf(const QString& path, const QList<PdfPage>& pages, const QSizeF& pageMillimetres)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(pageMillimetres, QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(kDpi);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const QSize size(writer.width(), writer.height());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0 && !writer.newPage())
            return false;
        if (pages[i].image.isNull()) {
            drawText(painter, pages[i], size);
            drawHeadAndFoot(painter, pages[i], size);
        } else {
            painter.drawImage(QRect(QPoint(0, 0), size), pages[i].image);
            useTextFont(painter);
            drawHeadAndFoot(painter, pages[i], size);
        }
    }
    return painter.end();
}

QImage scannedPage(const PdfPage& page)
{
    QImage image(2480, 3508, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    image.setDotsPerMeterX(qRound(kDpi / 0.0254));
    image.setDotsPerMeterY(qRound(kDpi / 0.0254));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawText(painter, page, image.size());
    drawHeadAndFoot(painter, page, image.size());
    return image;
}

bool writeTiff(const QString& path, const QList<QImage>& pages)
{
    QFile::remove(path);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QImage grey = pages[i].convertToFormat(QImage::Format_Grayscale8);
        PIX* pix = pixCreate(grey.width(), grey.height(), 8);
        if (!pix)
            return false;
        for (int y = 0; y < grey.height(); ++y) {
            const uchar* src = grey.constScanLine(y);
            l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
            for (int x = 0; x < grey.width(); ++x)
                SET_DATA_BYTE(line, x, src[x]);
        }
        pixSetResolution(pix, kDpi, kDpi);
        const int rc = pixWriteTiff(QFile::encodeName(path).constData(), pix, IFF_TIFF_ZIP, i == 0 ? "w" : "a");
        pixDestroy(&pix);
        if (rc != 0)
            return false;
    }
    return !pages.isEmpty();
}

bool truncate(const QString& path, double fraction)
{
    QFile file(path);
    return file.resize(static_cast<qint64>(static_cast<double>(file.size()) * fraction));
}

}  // namespace docfiles
