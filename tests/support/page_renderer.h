// Test pages: German text rendered the way a scanner would deliver it, so that recognition can
// be checked against the text that was drawn.
//
//   pagerender::Page p = pagerender::render(pagerender::Layout::Letter, 180);
//   pagerender::savePng(p.image, dir + "/letter.png");
//   ... recognise ...
//   EXPECT_LE(pagerender::charErrorRate(p.text(), recognisedText), 0.01);
//
// Pages are A4 at 300 dpi (2480 x 3508 pixels), 8-bit grey (QImage::Format_Grayscale8), black
// DejaVu Sans 12 pt on white, with dotsPerMeter set for 300 dpi. Rotation turns the finished
// page clockwise by 0, 90, 180 or 270 degrees, as if it lay turned in the scanner.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace pagerender {

enum class Layout {
    SingleText,  // one block of running text
    Letter,      // sender, recipient, date (right), subject (bold), salutation, paragraphs, closing
    TwoColumns,  // two columns of paragraphs: the left column is read first
};

struct Page {
    QImage image;
    // What was drawn, block by block in reading order: each block's lines (as wrapped on the
    // page) joined by "\r\n". A block is an address, a paragraph, a heading...
    QStringList blocks;

    // All blocks joined by "\r\n": the whole page as one text.
    QString text() const { return blocks.join(QStringLiteral("\r\n")); }
};

// A page of the given layout with the built-in German sample text (umlauts and ß included).
Page render(Layout layout, int rotationDegrees = 0);

// A page showing the given paragraphs as running text, one block each.
Page renderParagraphs(const QStringList& paragraphs, int rotationDegrees = 0);

// The built-in sample paragraphs (German prose), e.g. for a page of one's own.
QStringList sampleParagraphs();

// Old German prose spelled as Fraktur print has it (the long s within words) to set in Fraktur.
QStringList frakturParagraphs();

// A page of the paragraphs as running text set in Fraktur (Blankenburg, of fonts-blankenburg) at
// `pointSize`. Its blocks are the text as drawn, long s included.
Page renderFraktur(const QStringList& paragraphs, double pointSize = 12);

// True when the Fraktur font renderFraktur() draws with is installed.
bool hasFrakturFont();

// The page as a scanner of `contentDpi` would deliver it (scaled from 300 dpi), its file
// claiming `taggedDpi`. Wrong tags are common: phones and
// screenshots write 72 dpi into everything.
QImage atResolution(const QImage& page, int contentDpi, int taggedDpi);

// The page moved `pixels` to the right on the glass: white comes in on the left, and what
// passes the right edge is cut off.
QImage shiftedRight(const QImage& page, int pixels);

// A page with nothing on it, 300 dpi.
QImage blank();

// Write the image; PNG keeps the resolution, PNM (binary P5) has none. True on success.
bool savePng(const QImage& image, const QString& path);
bool savePnm(const QImage& image, const QString& path);

// The file SANE's pnm backend scans (its "filename" option's default).
inline constexpr const char* kPnmScannerFile = "/tmp/input.ppm";

// Lays the page on the pnm scanner: writes it to a fresh temporary file in /tmp and renames
// that over kPnmScannerFile, so whatever stood there (a symlink included) is replaced, never
// written through. True on success.
bool putOnPnmScanner(const QImage& image);

// Character error rate: Levenshtein distance between the texts after each run of white space
// (spaces, CR, LF) is made one space and the ends are trimmed, divided by the length of the
// normalised expected text. 0 for two empty texts.
double charErrorRate(const QString& expected, const QString& actual);

// Levenshtein distance in UTF-16 code units.
int editDistance(const QString& a, const QString& b);

}  // namespace pagerender
