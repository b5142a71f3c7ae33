// Letter heads found in typeset letters (tests/nsocr/letters): for each letter read from its
// text layer, rendered at 300 dpi and recognised (a scan), and rendered, turned by a degree and
// a half, blurred and lit unevenly and recognised (a photo), whether the sender, the date and
// the subject found are the ones printed; pages that are no letter should give no head.
// Recognition here is Tesseract's (German, automatic page segmentation) with the lines and
// words it reports, as the worker reads a page.
//
//   letter_bench [-v]   (-v: every field found, beside the one printed)
//   LETTER_FALL_OFF=0.35: the photo's far corner that much darker (0.2 without it)
//   LETTER_DUMP=1: a page's lines where a field was missed
#include "letter_fixture.h"
#include "worker/letter_head.h"

#include <leptonica/allheaders.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using nsocr::worker::PageLayout;

struct PixFree {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixFree>;

constexpr int kDpi = 300;
// How much darker the photo's far corner is than its near one (LETTER_FALL_OFF overrides).
double kFallOff = 0.2;

PixPtr render(const std::string& path)
{
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    std::unique_ptr<poppler::page> page(doc ? doc->create_page(0) : nullptr);
    if (!page)
        return nullptr;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_paper_color(0xFFFFFFFF);
    const poppler::image image = renderer.render_page(page.get(), kDpi, kDpi);
    if (!image.is_valid())
        return nullptr;
    PixPtr pix(pixCreate(image.width(), image.height(), 8));
    for (int y = 0; y < image.height(); ++y) {
        const auto* src = reinterpret_cast<const unsigned char*>(image.const_data()) + y * image.bytes_per_row();
        l_uint32* line = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
        for (int x = 0; x < image.width(); ++x)
            SET_DATA_BYTE(line, x, src[x]);
    }
    pixSetResolution(pix.get(), kDpi, kDpi);
    return pix;
}

// A photo of the page: turned 1.5 degrees, blurred, darker towards one corner, a little noise.
PixPtr photo(PIX* page)
{
    PixPtr turned(pixRotate(page, 1.5 * M_PI / 180, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    PixPtr blurred(pixBlockconvGray(turned.get(), nullptr, 1, 1));
    const int w = pixGetWidth(blurred.get()), h = pixGetHeight(blurred.get());
    std::srand(7);
    for (int y = 0; y < h; ++y) {
        l_uint32* line = pixGetData(blurred.get()) + y * pixGetWpl(blurred.get());
        for (int x = 0; x < w; ++x) {
            const double light = 1.0 - kFallOff * (double(x) / w + double(y) / h) / 2;
            const double v = GET_DATA_BYTE(line, x) * light + (std::rand() % 13 - 6);
            SET_DATA_BYTE(line, x, static_cast<int>(std::clamp(v, 0.0, 255.0)));
        }
    }
    pixSetResolution(blurred.get(), kDpi, kDpi);
    return blurred;
}

std::string take(char* text)
{
    std::string s = text ? text : "";
    delete[] text;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The page's lines and words with their boxes in pixels.
PageLayout recognise(tesseract::TessBaseAPI& ocr, PIX* page)
{
    PageLayout out;
    out.width = pixGetWidth(page);
    out.height = pixGetHeight(page);
    out.perMm = kDpi / 25.4;
    ocr.SetImage(page);
    if (ocr.Recognize(nullptr) != 0)
        return out;
    std::unique_ptr<tesseract::ResultIterator> it(ocr.GetIterator());
    if (!it)
        return out;
    int block = 0;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_BLOCK))
            ++block;
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            nsocr::worker::LayoutLine line;
            line.block = block;
            int l, t, r, b;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b))
                line.box = {double(l), double(t), double(r), double(b)};
            float row = 0, desc = 0, asc = 0;
            it->RowAttributes(&row, &desc, &asc);
            line.size = row + desc;
            out.lines.push_back(std::move(line));
        }
        if (out.lines.empty())
            continue;
        std::string word = take(it->GetUTF8Text(tesseract::RIL_WORD));
        int l, t, r, b;
        if (word.empty() || !it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b))
            continue;
        auto& line = out.lines.back();
        line.text += (line.text.empty() ? "" : " ") + word;
        line.words.push_back({word, {double(l), double(t), double(r), double(b)}, it->Confidence(tesseract::RIL_WORD)});
    } while (it->Next(tesseract::RIL_WORD));
    ocr.Clear();
    return out;
}

struct Tally {
    int letters = 0, found = 0, sender = 0, date = 0, subject = 0, recipient = 0;
    int others = 0, rejected = 0;
};

void judge(const char* how, const nsocr::test::LetterFile& f, const PageLayout& page, Tally& t, bool verbose)
{
    const auto head = nsocr::worker::FindLetterHead(page);
    const std::string name = f.file.substr(f.file.rfind('/') + 1);
    if (!f.letter) {
        ++t.others;
        t.rejected += head ? 0 : 1;
        std::printf("%-8s %-28s %s\n", how, name.c_str(), head ? "HEAD FOUND (wrong)" : "no head (right)");
        return;
    }
    ++t.letters;
    if (!head) {
        std::printf("%-8s %-28s NO HEAD\n", how, name.c_str());
        if (getenv("LETTER_DUMP"))
            for (const auto& l : page.lines)
                std::printf("      %6.1f %6.1f %6.1f %6.1f |%s|\n", l.box.left / page.perMm, l.box.top / page.perMm,
                            l.box.right / page.perMm, l.box.bottom / page.perMm, l.text.c_str());
        return;
    }
    ++t.found;
    const bool s = head->sender == f.want.sender, d = head->date == f.want.date, j = head->subject == f.want.subject,
               r = head->recipient == f.want.recipient;
    t.sender += s;
    t.date += d;
    t.subject += j;
    t.recipient += r;
    std::printf("%-8s %-28s sender %s  date %s  subject %s  recipient %s\n", how, name.c_str(), s ? "ok" : "--",
                d ? "ok" : "--", j ? "ok" : "--", r ? "ok" : "--");
    if (verbose) {
        if (!s)
            std::printf("           sender  \"%s\" (printed \"%s\")\n", head->sender.c_str(), f.want.sender.c_str());
        if (!d)
            std::printf("           date    \"%s\" (printed \"%s\")\n", head->date.c_str(), f.want.date.c_str());
        if (!j)
            std::printf("           subject \"%s\" (printed \"%s\")\n", head->subject.c_str(), f.want.subject.c_str());
        if (!r)
            for (const std::string& line : head->recipient)
                std::printf("           recipient \"%s\"\n", line.c_str());
    }
    if (getenv("LETTER_DUMP") && !(s && d && j && r))
        for (const auto& l : page.lines)
            std::printf("      %6.1f %6.1f %6.1f %6.1f |%s|\n", l.box.left / page.perMm, l.box.top / page.perMm,
                        l.box.right / page.perMm, l.box.bottom / page.perMm, l.text.c_str());
}

void summary(const char* how, const Tally& t)
{
    std::printf("%-8s letters %d: head %d, sender %d, date %d, subject %d, recipient %d; other pages %d: no head %d\n",
                how, t.letters, t.found, t.sender, t.date, t.subject, t.recipient, t.others, t.rejected);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
    if (const char* fall = getenv("LETTER_FALL_OFF"))
        kFallOff = std::atof(fall);
    setenv("OMP_THREAD_LIMIT", "1", 0);
    tesseract::TessBaseAPI ocr;
    if (ocr.Init(nullptr, "deu") != 0) {
        std::fprintf(stderr, "German recognition data (deu) missing\n");
        return 1;
    }
    ocr.SetPageSegMode(tesseract::PSM_AUTO);
    Tally layer, scan, shot;
    for (const auto& f : nsocr::test::letterFiles(PAGEVOX_LETTERS_DIR)) {
        judge("layer", f, nsocr::test::pdfLayout(f.file), layer, verbose);
        PixPtr page = render(f.file);
        if (!page) {
            std::fprintf(stderr, "cannot render %s\n", f.file.c_str());
            return 1;
        }
        judge("scan", f, recognise(ocr, page.get()), scan, verbose);
        PixPtr taken = photo(page.get());
        judge("photo", f, recognise(ocr, taken.get()), shot, verbose);
    }
    std::printf("\n");
    summary("layer", layer);
    summary("scan", scan);
    summary("photo", shot);
    return 0;
}
