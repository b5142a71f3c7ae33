// Document files for the tests, made the way users receive them: PDFs with a text layer (as
// office programs write them), PDFs of scanned pictures only, multi-page TIFFs.
//
//   docfiles::writePdf(dir + "/brief.pdf", {docfiles::textPage(paragraphs), docfiles::imagePage(scan)});
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace docfiles {

// One PDF page: running text (a text layer, one block a paragraph) or a picture filling
// an A4 page (no text layer). Either may have a running head above its text and a line at its
// foot (a page number), as real text, each a block of its own: a picture with such a line is a
// scan whose page number or "scanned by" line is text.
inline constexpr int kBoldLine = 4;

struct PdfPage {
    QStringList paragraphs;
    QImage image;
    QString head = QString();
    QString foot = QString();
    // Per paragraph: 0 for text, 1 to 3 for a heading set in bold 22, 17 or 15 pt, kBoldLine for
    // a line in bold 12 pt right above the next paragraph, without the space between paragraphs
    // (missing: 0).
    QVector<int> headings = {};
};

inline PdfPage textPage(const QStringList& paragraphs) { return {paragraphs, QImage()}; }
inline PdfPage textPageWithHeads(const QStringList& paragraphs, const QString& head, const QString& foot)
{
    return {paragraphs, QImage(), head, foot};
}
inline PdfPage textPageWithHeadings(const QStringList& paragraphs, const QVector<int>& headings)
{
    return {paragraphs, QImage(), {}, {}, headings};
}
inline PdfPage imagePage(const QImage& image) { return {QStringList(), image}; }

// A text page as a scanner at 300 dpi would deliver it printed: A4, 8-bit grey, the same
// layout as the text page of writePdf. Its text, block by block, is the page's paragraphs.
QImage scannedPage(const PdfPage& page);
inline PdfPage imagePageWithFooter(const QImage& image, const QString& footer) { return {{}, image, {}, footer}; }

// Pages of the given size (A4 when not given), text in DejaVu Sans 12 pt. True on success.
bool writePdf(const QString& path, const QList<PdfPage>& pages, const QSizeF& pageMillimetres = QSizeF(210, 297));

// A TIFF holding the pictures as its pages (8-bit grey, 300 dpi). True on success.
bool writeTiff(const QString& path, const QList<QImage>& pages);

// The file cut to `fraction` of its length. True on success.
bool truncate(const QString& path, double fraction);

}  // namespace docfiles
