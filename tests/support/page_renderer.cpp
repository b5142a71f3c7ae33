#include "page_renderer.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTransform>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pagerender {
namespace {

constexpr int kDpi = 300;
constexpr int kWidth = 2480;   // A4 at 300 dpi
constexpr int kHeight = 3508;
constexpr int kMargin = 250;   // about 2 cm
constexpr int kGutter = 180;   // between two columns, about 1.5 cm
constexpr int kDotsPerMeter = 11811;  // 300 dpi
constexpr char kFrakturFamily[] = "Blankenburg_UNZ1A";

QFont textFont(bool bold = false, const QString& family = QStringLiteral("DejaVu Sans"), double pointSize = 12)
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Draws wrapped text top-down in a column and records each block's lines.
class Composer {
public:
    explicit Composer(QPainter& painter) : p_(painter) {}

    // Draws `text` wrapped to `width` at (x, y); `alignRight` sets each line flush right.
    // Returns the lines drawn joined by CR LF, and moves y below them plus a blank line.
    QString block(const QString& text, int x, int width, const QFont& font = textFont(),
                  bool alignRight = false)
    {
        p_.setFont(font);
        const QFontMetrics fm(font, p_.device());
        QStringList lines;
        for (const QString& para : text.split(QLatin1Char('\n')))
            lines += wrap(para, fm, width);
        for (const QString& line : lines) {
            const int lx = alignRight ? x + width - fm.horizontalAdvance(line) : x;
            p_.drawText(lx, y + fm.ascent(), line);
            y += fm.lineSpacing();
        }
        y += fm.lineSpacing();
        return lines.join(QStringLiteral("\r\n"));
    }

    int y = kMargin;

private:
    static QStringList wrap(const QString& text, const QFontMetrics& fm, int width)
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

    QPainter& p_;
};

QImage blankPage()
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.setDotsPerMeterX(kDotsPerMeter);
    img.setDotsPerMeterY(kDotsPerMeter);
    img.fill(Qt::white);
    return img;
}

QImage finish(const QImage& rgb, int rotationDegrees)
{
    QImage grey = rgb.convertToFormat(QImage::Format_Grayscale8);
    const int quarter = ((rotationDegrees / 90) % 4 + 4) % 4;
    if (quarter != 0)
        grey = grey.transformed(QTransform().rotate(90.0 * quarter));
    grey.setDotsPerMeterX(kDotsPerMeter);
    grey.setDotsPerMeterY(kDotsPerMeter);
    return grey;
}

void drawSingle(Composer& c, const QStringList& paragraphs, QStringList& blocks, const QFont& font = textFont())
{
    for (const QString& para : paragraphs)
        blocks << c.block(para, kMargin, kWidth - 2 * kMargin, font);
}

void drawLetter(Composer& c, QStringList& blocks)
{
    const int width = kWidth - 2 * kMargin;
    blocks << c.block(QStringLiteral("Maria Köhler\nLindenstraße 12\n79098 Freiburg"), kMargin, width);
    c.y += 120;
    blocks << c.block(QStringLiteral("Stadtwerke Müllheim GmbH\nKundenservice\nBahnhofstraße 5\n79379 Müllheim"),
                      kMargin, width);
    blocks << c.block(QStringLiteral("Freiburg, den 3. März 2025"), kMargin, width, textFont(), true);
    blocks << c.block(QStringLiteral("Rückfrage zu Ihrer Rechnung vom 14. Februar"), kMargin, width, textFont(true));
    blocks << c.block(QStringLiteral("Sehr geehrte Damen und Herren,"), kMargin, width);
    blocks << c.block(QStringLiteral(
        "mit Ihrer Rechnung vom 14. Februar haben Sie den monatlichen Abschlag für Strom und Gas "
        "deutlich erhöht. Aus der Abrechnung geht leider nicht hervor, welcher Verbrauch dieser "
        "Berechnung zugrunde liegt."), kMargin, width);
    blocks << c.block(QStringLiteral(
        "Ich bitte Sie daher um eine kurze Aufstellung der Zählerstände und um Prüfung, ob der "
        "frühere Betrag beibehalten werden kann. Über eine schriftliche Antwort würde ich mich sehr freuen."),
        kMargin, width);
    blocks << c.block(QStringLiteral("Mit freundlichen Grüßen\nMaria Köhler"), kMargin, width);
}

void drawTwoColumns(Composer& c, QStringList& blocks)
{
    const QStringList paras = sampleParagraphs();
    const int colWidth = (kWidth - 2 * kMargin - kGutter) / 2;
    const int top = c.y;
    const auto half = paras.size() / 2;
    for (qsizetype i = 0; i < half; ++i)
        blocks << c.block(paras[i], kMargin, colWidth);
    c.y = top;
    for (qsizetype i = half; i < paras.size(); ++i)
        blocks << c.block(paras[i], kMargin + colWidth + kGutter, colWidth);
}

QString normalised(const QString& s)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(s).replace(space, QStringLiteral(" ")).trimmed();
}

}  // namespace

QStringList sampleParagraphs()
{
    return {
        QStringLiteral("Die Stadtbibliothek öffnet ab dem kommenden Montag wieder zu den gewohnten Zeiten. "
                       "Während der Umbauarbeiten wurden die Lesesäle neu gestaltet, und im Erdgeschoss gibt "
                       "es jetzt einen ruhigen Bereich für Menschen, die sich Bücher vorlesen lassen möchten."),
        QStringLiteral("Größere Gruppen werden gebeten, sich vorher telefonisch anzumelden. Für Schulklassen "
                       "stehen außerdem zwei Räume zur Verfügung, in denen Führungen über die Geschichte des "
                       "Hauses angeboten werden."),
        QStringLiteral("Die Gebühren bleiben unverändert. Wer seinen Ausweis verloren hat, erhält gegen einen "
                       "geringen Betrag einen neuen. Überfällige Medien können an jedem Automaten zurückgegeben "
                       "werden, auch außerhalb der Öffnungszeiten."),
        QStringLiteral("Im Frühjahr beginnt eine Reihe von Lesungen mit Autorinnen und Autoren aus der Region. "
                       "Den Auftakt macht ein Abend über die Flößerei auf dem Fluss, die hier über Jahrhunderte "
                       "das Leben der Dörfer bestimmt hat."),
        QStringLiteral("Karten für die Veranstaltungen gibt es an der Information im ersten Stock. Der Eintritt "
                       "für Kinder und Jugendliche ist frei, Erwachsene zahlen fünf Euro, mit Ermäßigung drei Euro."),
        QStringLiteral("Fragen zu den Angeboten beantwortet das Team gern persönlich, per Telefon oder über das "
                       "Kontaktformular auf der Internetseite. Wir freuen uns auf Ihren Besuch und wünschen Ihnen "
                       "schöne Stunden in unseren Räumen."),
    };
}

namespace {

// The paragraphs in one column in this font, the page turned by `rotationDegrees`.
Page renderColumn(const QStringList& paragraphs, int rotationDegrees, const QFont& font)
{
    QImage rgb = blankPage();
    Page page;
    {
        QPainter painter(&rgb);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::black);
        Composer c(painter);
        drawSingle(c, paragraphs, page.blocks, font);
    }
    page.image = finish(rgb, rotationDegrees);
    return page;
}

}  // namespace

Page renderParagraphs(const QStringList& paragraphs, int rotationDegrees)
{
    return renderColumn(paragraphs, rotationDegrees, textFont());
}

QStringList frakturParagraphs()
{
    return {
        QStringLiteral("Es war einmal ein kleines Mädchen, dem war Vater und Mutter geſtorben, und es war ſo arm, "
                       "daß es kein Kämmerchen mehr hatte, darin zu wohnen, und kein Bettchen mehr, darin zu "
                       "ſchlafen, und endlich gar nichts mehr als die Kleider auf dem Leib und ein Stückchen Brot "
                       "in der Hand, das ihm ein mitleidiges Herz geſchenkt hatte. Es war aber gut und fromm."),
        QStringLiteral("Im Jahre achtzehnhundert und zwölf wurde die alte Brücke über den Fluß durch ein ſchweres "
                       "Hochwaſſer zerſtört, und die Bürger mußten viele Wochen lang mit Kähnen überſetzen. Der "
                       "Rath der Stadt beſchloß darauf, eine neue Brücke aus Stein zu bauen, welche dem Waſſer "
                       "beſſer widerſtehen ſollte."),
        QStringLiteral("Die Steine wurden aus dem Bruche bei dem Dorfe am Berge geholt, und die Fuhrleute "
                       "verdienten in jenem Sommer mehr als in manchem Jahre zuvor. Als das Werk im Herbſte "
                       "vollendet war, zogen die Schüler mit ihren Lehrern über die Brücke, und der Pfarrer hielt "
                       "eine kurze Rede, in welcher er allen dankte, die geholfen hatten."),
        QStringLiteral("Noch heute erzählen die Alten von dieſem Tage, und an der Mitte der Brücke ſieht man eine "
                       "Tafel, auf welcher die Namen der Baumeiſter geſchrieben ſtehen. Im folgenden Winter fror "
                       "der Fluß ſo feſt zu, daß man zu Fuße hinüber gehen konnte, und die Kinder liefen auf dem "
                       "Eiſe bis an die Mühle."),
    };
}

bool hasFrakturFont()
{
    return QFontInfo(textFont(false, QString::fromLatin1(kFrakturFamily))).family() ==
           QString::fromLatin1(kFrakturFamily);
}

Page renderFraktur(const QStringList& paragraphs, double pointSize)
{
    return renderColumn(paragraphs, 0, textFont(false, QString::fromLatin1(kFrakturFamily), pointSize));
}

Page render(Layout layout, int rotationDegrees)
{
    if (layout == Layout::SingleText)
        return renderParagraphs(sampleParagraphs().mid(0, 3), rotationDegrees);
    QImage rgb = blankPage();
    Page page;
    {
        QPainter painter(&rgb);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::black);
        Composer c(painter);
        if (layout == Layout::Letter)
            drawLetter(c, page.blocks);
        else
            drawTwoColumns(c, page.blocks);
    }
    page.image = finish(rgb, rotationDegrees);
    return page;
}

QImage atResolution(const QImage& page, int contentDpi, int taggedDpi)
{
    QImage out = contentDpi == kDpi ? page
                                    : page.scaled(page.width() * contentDpi / kDpi, page.height() * contentDpi / kDpi,
                                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int dpm = qRound(taggedDpi / 0.0254);
    out.setDotsPerMeterX(dpm);
    out.setDotsPerMeterY(dpm);
    return out;
}

QImage shiftedRight(const QImage& page, int pixels)
{
    QImage out(page.size(), page.format());
    out.setDotsPerMeterX(page.dotsPerMeterX());
    out.setDotsPerMeterY(page.dotsPerMeterY());
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(pixels, 0, page);
    return out;
}

QImage blank()
{
    return finish(blankPage(), 0);
}

bool savePng(const QImage& image, const QString& path)
{
    return image.save(path, "PNG");
}

bool savePnm(const QImage& image, const QString& path)
{
    QImageWriter w(path, "pgm");
    return w.write(image.convertToFormat(QImage::Format_Grayscale8));
}

int editDistance(const QString& a, const QString& b)
{
    std::vector<int> prev(static_cast<std::size_t>(b.size()) + 1), cur(prev.size());
    for (std::size_t j = 0; j < prev.size(); ++j)
        prev[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        cur[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int subst = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, subst});
        }
        std::swap(prev, cur);
    }
    return prev.back();
}

double charErrorRate(const QString& expected, const QString& actual)
{
    const QString e = normalised(expected), a = normalised(actual);
    if (e.isEmpty())
        return a.isEmpty() ? 0.0 : 1.0;
    return double(editDistance(e, a)) / double(e.size());
}

bool putOnPnmScanner(const QImage& image)
{
    QTemporaryFile file(QStringLiteral("/tmp/pagevox-page-XXXXXX.ppm"));
    if (!file.open())
        return false;
    file.close();
    if (!savePnm(image, file.fileName()))
        return false;
    if (std::rename(QFile::encodeName(file.fileName()).constData(), kPnmScannerFile) != 0)
        return false;
    file.setAutoRemove(false);  // renamed away
    return true;
}

}  // namespace pagerender
