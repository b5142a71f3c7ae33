// Does English beside German pay for a German page with an English paragraph? The page is
// rendered (German paragraphs, one English paragraph in the middle) and recognised by the
// tesseract command with "-l deu" and with "-l deu+eng" (OMP_THREAD_LIMIT=1, --psm 1, as the
// engine's worker runs it). Prints, per language setting, the character error rate of the
// English paragraph and of the German text, and the seconds per page.
//
//   language_bench [runs]      (3 runs a setting when not given)
#include "page_renderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const QString kEnglish = QStringLiteral(
    "Please read these instructions carefully before you switch on the device. Keep the receipt, "
    "because the warranty is only valid with proof of purchase. If the light turns red, unplug the "
    "charger and contact our customer service through the website or by phone.");

QStringList pageParagraphs()
{
    QStringList paragraphs = pagerender::sampleParagraphs().mid(0, 4);
    paragraphs.insert(std::min<qsizetype>(2, paragraphs.size()), kEnglish);
    return paragraphs;
}

struct Run {
    double seconds = 0;
    QString text;
};

Run recognise(const QString& png, const QString& languages)
{
    QProcess proc;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    proc.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    proc.start(QStringLiteral("tesseract"), {png, QStringLiteral("-"), QStringLiteral("-l"), languages,
                                             QStringLiteral("--psm"), QStringLiteral("1")});
    proc.waitForFinished(-1);
    return {timer.nsecsElapsed() / 1e9, QString::fromUtf8(proc.readAllStandardOutput())};
}

// The recognised paragraphs (runs of lines between blank lines), each as one line.
QStringList paragraphsOf(const QString& text)
{
    QStringList paragraphs;
    for (const QString& p : text.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            paragraphs.append(p.simplified());
    return paragraphs;
}

// The error rate of the recognised paragraph nearest to the English one, and of the others
// (joined in order) against the German paragraphs.
std::pair<double, double> errorRates(const QStringList& german, const QString& recognised)
{
    QStringList found = paragraphsOf(recognised);
    qsizetype english = -1;
    double best = 2;
    for (qsizetype i = 0; i < found.size(); ++i) {
        const double rate = pagerender::charErrorRate(kEnglish, found[i]);
        if (rate < best) {
            best = rate;
            english = i;
        }
    }
    if (english >= 0)
        found.removeAt(english);
    return {best, pagerender::charErrorRate(german.join(QLatin1Char(' ')), found.join(QLatin1Char(' ')))};
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for rendering
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    QTemporaryDir dir;
    const QString png = dir.path() + QStringLiteral("/page.png");
    const QStringList paragraphs = pageParagraphs();
    if (!pagerender::savePng(pagerender::renderParagraphs(paragraphs).image, png)) {
        std::fprintf(stderr, "could not write the page\n");
        return 1;
    }
    QStringList german = paragraphs;
    german.removeAll(kEnglish);

    std::printf("A4 page, 300 dpi: %lld German paragraphs, one English (%lld characters); %d runs each.\n",
                static_cast<long long>(german.size()), static_cast<long long>(kEnglish.size()), runs);
    std::printf("%-10s %14s %14s %14s\n", "-l", "CER English", "CER German", "s per page");
    for (const QString& languages : {QStringLiteral("deu"), QStringLiteral("deu+eng")}) {
        double seconds = 0;
        Run run;
        for (int i = 0; i < runs; ++i) {
            run = recognise(png, languages);
            seconds += run.seconds;
        }
        const auto [english, germanRate] = errorRates(german, run.text);
        std::printf("%-10s %13.2f%% %13.2f%% %14.2f\n", qPrintable(languages), 100 * english, 100 * germanRate,
                    seconds / runs);
    }
    return 0;
}
