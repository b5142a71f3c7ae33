// make_sample_page OUT.png          renders the German sample letter, A4 at 300 dpi, as PNG
// make_sample_page --pnm IN OUT     writes the image IN as 8-bit grey binary PNM (P5)
//
// The demo keeps the sample page as a compressed PNG in the repository and makes the PNM
// that SANE's pnm backend scans from it when it starts.
#include "page_renderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: make_sample_page OUT.png\n"
               "       make_sample_page --pnm IN.png OUT.pnm\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Text needs a QGuiApplication for its fonts; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments().mid(1);

    if (args.size() == 1 && !args[0].startsWith('-')) {
        const pagerender::Page page = pagerender::render(pagerender::Layout::Letter);
        if (!pagerender::savePng(page.image, args[0])) {
            std::fprintf(stderr, "make_sample_page: cannot write %s\n", qPrintable(args[0]));
            return 1;
        }
        return 0;
    }
    if (args.size() == 3 && args[0] == "--pnm") {
        QImageReader reader(args[1]);
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "make_sample_page: cannot read %s: %s\n", qPrintable(args[1]),
                         qPrintable(reader.errorString()));
            return 1;
        }
        if (!pagerender::savePnm(image.convertToFormat(QImage::Format_Grayscale8), args[2])) {
            std::fprintf(stderr, "make_sample_page: cannot write %s\n", qPrintable(args[2]));
            return 1;
        }
        return 0;
    }
    return usage();
}
