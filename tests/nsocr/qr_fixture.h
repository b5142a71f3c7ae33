// Transfer codes for the tests: QR codes drawn by the qrencode command (8-bit mode, error
// correction level M, as bills print EPC codes) from the bytes a test gives, or by segno with
// an ECI header, and pages that carry them.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>

namespace qrfixture {

// A valid EPC payload (version 002, UTF-8) with an umlaut in the name, an amount and a text.
extern const char* const kPayload;

// The code of `bytes`, each module `modulePixels` square, with its quiet zone of four modules;
// 8-bit grey. A null image when qrencode fails.
QImage qrCode(const QByteArray& bytes, int modulePixels);

// The code of `text` in the character set `encoding` ("iso-8859-15"), which an ECI header
// names, drawn by Debian's segno (qrencode writes no ECI header); as qrCode.
QImage eciCode(const QString& text, const char* encoding, int modulePixels);

// `page` (made 8-bit grey) with `code` drawn on it, its top left corner at `at`.
QImage withCode(const QImage& page, const QImage& code, QPoint at);

}  // namespace qrfixture
