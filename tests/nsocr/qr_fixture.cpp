/*
 * Makes QR test images by piping bytes or text into an external encoder and decoding the PNG it
 * writes to standard output, converted to 8-bit grey; withCode pastes one onto a page. If the
 * process fails to start, ends abnormally or exits non-zero, the result is a null image.
 */
#include "qr_fixture.h"

#include <QPainter>
#include <QProcess>

namespace qrfixture {

const char* const kPayload = "BCD\n002\n1\nSCT\n\nStadtwerke Müllheim GmbH\nDE89370400440532013000\nEUR114.00\n\n\n"
                             "Rechnung 2026-0815 Kundennummer 4711";

QImage qrCode(const QByteArray& bytes, int modulePixels)
{
    QProcess qrencode;
    // -8 encodes the input as 8-bit data, -s sets the module size in pixels, -m 4 sets a
    // four-module quiet zone, and -o - writes the PNG to stdout.
    qrencode.start(QStringLiteral("qrencode"), {QStringLiteral("-8"), QStringLiteral("-l"), QStringLiteral("M"),
                                                QStringLiteral("-s"), QString::number(modulePixels),
                                                QStringLiteral("-m"), QStringLiteral("4"), QStringLiteral("-o"),
                                                QStringLiteral("-")});
    if (!qrencode.waitForStarted())
        return {};
    qrencode.write(bytes);
    // Closing stdin ends the input, so the encoder stops reading and can finish.
    qrencode.closeWriteChannel();
    if (!qrencode.waitForFinished() || qrencode.exitStatus() != QProcess::NormalExit || qrencode.exitCode() != 0)
        return {};
    return QImage::fromData(qrencode.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_Grayscale8);
}

QImage eciCode(const QString& text, const char* encoding, int modulePixels)
{
    // The text arrives as UTF-8 and is re-encoded in `encoding`; boost_error=False keeps error
    // level M.
    const QString script = QStringLiteral(
        "import segno, sys\n"
        "q = segno.make_qr(sys.stdin.buffer.read().decode('utf-8'), encoding='%1', eci=True, error='m',\n"
        "                  boost_error=False)\n"
        "q.save(sys.stdout.buffer, kind='png', scale=%2, border=4)\n").arg(QLatin1String(encoding)).arg(modulePixels);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    if (!python.waitForStarted())
        return {};
    python.write(text.toUtf8());
    python.closeWriteChannel();
    if (!python.waitForFinished() || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {};
    return QImage::fromData(python.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_Grayscale8);
}

QImage withCode(const QImage& page, const QImage& code, QPoint at)
{
    QImage out = page.convertToFormat(QImage::Format_Grayscale8);
    // Parts of the code that fall beyond the page edge are clipped.
    QPainter painter(&out);
    painter.drawImage(at, code);
    return out;
}

}  // namespace qrfixture
