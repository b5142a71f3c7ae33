#include "recognizer.h"

#include "lib/page.h"
#include "nsocr.h"

#include <tesseract/ocrclass.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace nsocr::worker {
namespace {

// Share of a page's progress taken by orientation detection; recognition takes the rest.
constexpr int kOsdShare = 10;
constexpr int kHalveOsdFromPpi = 250;

using nsocr::PixPtr;

// Handed to Tesseract's monitor; its callbacks get back here through cancel_this.
struct MonitorContext {
    const Recognizer::ProgressFn* progress;
    const Recognizer::CancelFn* cancel;
    bool cancelled = false;
};

bool onCancelCheck(void* ctx, int /*words*/)
{
    auto* c = static_cast<MonitorContext*>(ctx);
    if (!c->cancelled && (*c->cancel)())
        c->cancelled = true;
    return c->cancelled;
}

bool onProgress(tesseract::ETEXT_DESC* monitor, int, int, int, int)
{
    auto* c = static_cast<MonitorContext*>(monitor->cancel_this);
    (*c->progress)(kOsdShare + monitor->progress * (100 - kOsdShare) / 100);
    return true;
}

std::string trimRight(const char* s)
{
    std::string t = s ? s : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    return t;
}

}  // namespace

int Recognizer::init()
{
    if (osd_.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0)
        return NSOCR_ERROR_LANGUAGE_DATA;
    if (ocr_.Init(nullptr, "deu") != 0)
        return NSOCR_ERROR_LANGUAGE_DATA;
    ocr_.SetPageSegMode(tesseract::PSM_AUTO);
    return 0;
}

// Quarter turns clockwise that bring the page upright; 0 when orientation is unclear.
int Recognizer::detectRotation(PIX* page, int ppi)
{
    // Orientation needs far less detail than recognition: a page of 250 dpi or more is
    // looked at in half size, which saves about a third of the time.
    PixPtr half(ppi >= kHalveOsdFromPpi ? pixScaleAreaMap2(page) : nullptr);
    osd_.SetImage(half ? half.get() : page);
    if (ppi > 0)
        osd_.SetSourceResolution(half ? ppi / 2 : ppi);
    int degrees = 0;
    float orientConf = 0, scriptConf = 0;
    const char* script = nullptr;
    const bool ok = osd_.DetectOrientationScript(&degrees, &orientConf, &script, &scriptConf);
    osd_.Clear();
    if (!ok)
        return 0;
    // Tesseract reports how far the page is turned clockwise; turning it back is
    // (360 - degrees) clockwise.
    return ((360 - degrees) / 90) % 4;
}

Recognizer::Outcome Recognizer::recognise(PIX* page, int ppi, const ProgressFn& progress,
                                          const CancelFn& cancel, std::vector<std::string>& blocks)
{
    const int quarters = detectRotation(page, ppi);
    PixPtr upright(quarters ? pixRotateOrth(page, quarters) : pixClone(page));
    if (!upright)
        return Outcome::Failed;
    progress(kOsdShare);
    if (cancel())
        return Outcome::Cancelled;

    MonitorContext ctx{&progress, &cancel};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &onCancelCheck;
    monitor.cancel_this = &ctx;
    monitor.progress_callback2 = &onProgress;

    ocr_.SetImage(upright.get());
    if (ppi > 0)
        ocr_.SetSourceResolution(ppi);
    const int rc = ocr_.Recognize(&monitor);
    if (ctx.cancelled || cancel()) {
        ocr_.Clear();
        return Outcome::Cancelled;
    }
    if (rc != 0) {
        ocr_.Clear();
        return Outcome::Failed;
    }
    collectBlocks(blocks);
    ocr_.Clear();
    progress(100);
    return Outcome::Done;
}

void Recognizer::collectBlocks(std::vector<std::string>& blocks)
{
    std::unique_ptr<tesseract::ResultIterator> it(ocr_.GetIterator());
    if (!it)
        return;
    using tesseract::RIL_BLOCK;
    using tesseract::RIL_TEXTLINE;
    do {
        if (it->Empty(RIL_BLOCK) || !PTIsTextType(it->BlockType()))
            continue;
        std::string text;
        for (;;) {
            std::unique_ptr<char[]> line(it->GetUTF8Text(RIL_TEXTLINE));
            std::string t = trimRight(line.get());
            if (!t.empty()) {
                if (!text.empty())
                    text += "\r\n";
                text += t;
            }
            if (it->IsAtFinalElement(RIL_BLOCK, RIL_TEXTLINE) || !it->Next(RIL_TEXTLINE))
                break;
        }
        if (!text.empty())
            blocks.push_back(std::move(text));
    } while (it->Next(RIL_BLOCK));
}

}  // namespace nsocr::worker
