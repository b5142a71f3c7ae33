#include "recognizer.h"

#include "page_structure.h"
#include "rulings.h"
#include "lib/page.h"
#include "nsocr.h"
#include "modern_letters.h"
#include "orientation.h"
#include "unread_blocks.h"
#include "unread_ink.h"

#include <tesseract/ocrclass.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace nsocr::worker {
namespace {

// Share of a page's progress taken by orientation detection; recognition takes the rest.
constexpr int kOsdShare = 10;
// A turned page that reads with this mean word confidence or more is taken as it is.
constexpr float kSureConfidence = 75;
// A turned page is given up when a quick look at the untouched page reads better by this many
// points of mean word confidence.
constexpr float kBetterUntouched = 15;

using nsocr::PixPtr;

// Handed to Tesseract's monitor; its callbacks get back here through cancel_this.
struct MonitorContext {
    const Recognizer::ProgressFn* progress;
    const Recognizer::CancelFn* cancel;
    int from = kOsdShare;  // page progress where this reading starts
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
    if (c->progress)
        (*c->progress)(c->from + monitor->progress * (100 - c->from) / 100);
    return true;
}

std::string trimRight(const char* s)
{
    std::string t = s ? s : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    return t;
}

// A line worth calling text: two letters or digits at least (specks and scanner borders are
// often read as a stray character or two).
bool isTextLine(const std::string& utf8)
{
    int alnum = 0;
    for (unsigned char c : utf8)
        if (std::isalnum(c) || c == 0xC3)  // ASCII letters and digits; 0xC3 leads ä, ö, ü, ß and others
            ++alnum;
    return alnum >= 2;
}

// The words of the line the iterator stands at, with their boxes and confidences.
std::vector<PageWord> wordsOfLine(const tesseract::ResultIterator& line)
{
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    std::vector<PageWord> words;
    tesseract::ResultIterator it(line);
    do {
        std::unique_ptr<char[]> text(it.GetUTF8Text(RIL_WORD));
        int l = 0, t = 0, r = 0, b = 0;
        if (text && *text.get() && it.BoundingBox(RIL_WORD, &l, &t, &r, &b))
            words.push_back({text.get(), {double(l), double(t), double(r), double(b)}, it.Confidence(RIL_WORD)});
    } while (!it.IsAtFinalElement(RIL_TEXTLINE, RIL_WORD) && it.Next(RIL_WORD));
    return words;
}

}  // namespace

int Recognizer::init()
{
    if (osd_.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0)
        return NSOCR_ERROR_LANGUAGE_DATA;
    if (latin_.Init(nullptr, "deu") != 0)
        return NSOCR_ERROR_LANGUAGE_DATA;
    latin_.SetPageSegMode(tesseract::PSM_AUTO);
    // "frk" read rendered Fraktur pages better than "Fraktur" and "deu+Fraktur" (bench/fraktur).
    hasFraktur_ = fraktur_.Init(nullptr, "frk") == 0;
    if (hasFraktur_)
        fraktur_.SetPageSegMode(tesseract::PSM_AUTO);
    return 0;
}

// The turn and the script: only a confident detection turns the page, and a page of too little
// text to judge its size is left as it is, in Latin letters. Another script than Fraktur found on a
// scaled-down page without confidence is looked for again at full size (small Fraktur, see
// orientation.h).
void Recognizer::detect(PIX* page, int glyph, Orientation& how)
{
    if (glyph <= 0)
        return;
    OrientationGuess guess = detectOrientation(osd_, page, glyph, how.ppi);
    if (hasFraktur_ && !guess.fraktur && guess.scriptConfidence < kSureScript && guess.factor > 1)
        guess = detectOrientation(osd_, page, glyph, how.ppi, 1);
    how.quarters = guess.confidence >= kTurnConfidence ? guess.quarters : 0;
    how.fraktur = guess.fraktur && hasFraktur_;
}

Recognizer::Orientation Recognizer::orient(PIX* page, int ppi, bool detect)
{
    const int glyph = glyphSize(page);
    Orientation how;
    how.ppi = textPpi(ppi, glyph);
    if (detect)
        this->detect(page, glyph, how);
    return how;
}

Recognizer::Outcome Recognizer::recogniseAs(PIX* page, const Orientation& how, const ProgressFn& progress,
                                            const CancelFn& cancel, std::vector<proto::TextBlock>& blocks,
                                            PageFacts& facts)
{
    const int readPpi = how.ppi, quarters = how.quarters;
    ocr_ = how.fraktur ? &fraktur_ : &latin_;
    progress(kOsdShare);
    if (cancel())
        return Outcome::Cancelled;

    PixPtr upright(quarters ? pixRotateOrth(page, quarters) : pixClone(page));
    if (!upright)
        return Outcome::Failed;
    Reading reading;
    Outcome outcome = read(upright.get(), readPpi, progress, kOsdShare, cancel, reading);
    facts.quarters = quarters;
    if (outcome == Outcome::Done && quarters != 0 && reading.confidence < kSureConfidence) {
        // The turn may have been wrong: if the page as it came reads far better at a quick
        // look, it is read untouched.
        const float untouched = quickLook(page, readPpi, cancel);
        if (cancel())
            return Outcome::Cancelled;
        if (untouched > reading.confidence + kBetterUntouched) {
            Reading plain;
            outcome = read(page, readPpi, progress, kOsdShare, cancel, plain);
            reading = std::move(plain);
            facts.quarters = 0;
        }
    }
    if (outcome != Outcome::Done)
        return outcome;
    facts.flags = reading.edges;
    if (std::none_of(reading.blocks.begin(), reading.blocks.end(),
                     [](const proto::TextBlock& b) { return b.kind != NSOCR_BLOCK_FIGURE; }))
        facts.flags |= NSOCR_PAGE_NO_TEXT;
    for (auto& b : reading.blocks) {
        b.text = ModernLetters(b.text);
        blocks.push_back(std::move(b));
    }
    progress(100);
    return Outcome::Done;
}

Recognizer::Outcome Recognizer::read(PIX* page, int ppi, const ProgressFn& progress, int from,
                                     const CancelFn& cancel, Reading& out)
{
    MonitorContext ctx{&progress, &cancel, from};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &onCancelCheck;
    monitor.cancel_this = &ctx;
    monitor.progress_callback2 = &onProgress;

    if (ppi > 0)
        pixSetResolution(page, ppi, ppi);
    ocr_->SetImage(page);
    const int rc = ocr_->Recognize(&monitor);
    if (ctx.cancelled || cancel()) {
        ocr_->Clear();
        return Outcome::Cancelled;
    }
    if (rc != 0) {
        ocr_->Clear();
        return Outcome::Failed;
    }
    collect(ppi, out);
    const Outcome unread = readUnread(page, cancel, out);
    ocr_->Clear();
    return unread;
}

// Mean word confidence of the middle third of the page as it came, read without progress.
float Recognizer::quickLook(PIX* page, int ppi, const CancelFn& cancel)
{
    const int w = pixGetWidth(page), h = pixGetHeight(page);
    std::unique_ptr<BOX, void (*)(BOX*)> band(boxCreate(0, h / 3, w, h / 3), [](BOX* b) { boxDestroy(&b); });
    PixPtr part(band ? pixClipRectangle(page, band.get(), nullptr) : nullptr);
    if (!part)
        return 0;
    MonitorContext ctx{nullptr, &cancel};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &onCancelCheck;
    monitor.cancel_this = &ctx;
    if (ppi > 0)
        pixSetResolution(part.get(), ppi, ppi);
    ocr_->SetImage(part.get());
    float confidence = 0;
    if (ocr_->Recognize(&monitor) == 0 && !ctx.cancelled)
        confidence = static_cast<float>(ocr_->MeanTextConf());
    ocr_->Clear();
    return confidence;
}

// The blocks of the page just recognised with their heading levels (from the heights of their
// lines) and its tables (from where its words stand and its rulings), its mean word confidence,
// and the image edges its text lines run into (within a quarter millimetre).
void Recognizer::collect(int ppi, Reading& out)
{
    out.confidence = static_cast<float>(ocr_->MeanTextConf());
    PIX* img = ocr_->GetInputImage();
    PageLayout layout;
    if (img) {
        layout.width = pixGetWidth(img);
        layout.height = pixGetHeight(img);
    }
    layout.perMm = ppi > 0 ? ppi / 25.4 : 0;
    const int width = static_cast<int>(layout.width), height = static_cast<int>(layout.height);
    const int margin = std::max(2, ppi / 100);
    std::unique_ptr<tesseract::ResultIterator> it(ocr_->GetIterator());
    if (!it)
        return;
    using tesseract::RIL_BLOCK;
    using tesseract::RIL_TEXTLINE;
    int block = 0;
    do {
        if (it->Empty(RIL_BLOCK) || !PTIsTextType(it->BlockType()))
            continue;
        ++block;
        for (;;) {
            std::unique_ptr<char[]> line(it->GetUTF8Text(RIL_TEXTLINE));
            std::string t = trimRight(line.get());
            int l = 0, top = 0, r = 0, b = 0;
            const bool boxed = it->BoundingBox(RIL_TEXTLINE, &l, &top, &r, &b);
            if (isTextLine(t) && boxed) {
                out.edges |= (l <= margin ? NSOCR_PAGE_TEXT_AT_LEFT : 0) |
                             (top <= margin ? NSOCR_PAGE_TEXT_AT_TOP : 0) |
                             (r >= width - margin ? NSOCR_PAGE_TEXT_AT_RIGHT : 0) |
                             (b >= height - margin ? NSOCR_PAGE_TEXT_AT_BOTTOM : 0);
            }
            if (!t.empty()) {
                // The text's size: the row's height above the baseline (x-height and
                // ascenders), which does not depend on whether a line has descenders.
                float rowHeight = 0, descenders = 0, ascenders = 0;
                it->RowAttributes(&rowHeight, &descenders, &ascenders);
                const Box box = boxed ? Box{double(l), double(top), double(r), double(b)} : Box{0, 0, 0, 0};
                layout.lines.push_back({std::move(t), rowHeight + descenders, false, block, box, wordsOfLine(*it)});
            }
            if (it->IsAtFinalElement(RIL_BLOCK, RIL_TEXTLINE) || !it->Next(RIL_TEXTLINE))
                break;
        }
    } while (it->Next(RIL_BLOCK));
    out.blocks = PageBlocks(layout, img ? FindRulings(img) : std::vector<Ruling>());
}

namespace {

// Unread lines at most a line's height apart upright, side by side overlapping, are read as one
// block: the lines of one paragraph the layout dropped together.
constexpr double kSameBlockGapLines = 1.0;
// A picture of Tesseract's layout is a figure from this size on, each way.
constexpr double kMinFigureMm = 10;

Box boxAt(const tesseract::PageIterator& it, tesseract::PageIteratorLevel level)
{
    int l = 0, t = 0, r = 0, b = 0;
    it.BoundingBox(level, &l, &t, &r, &b);
    return {double(l), double(t), double(r), double(b)};
}

bool overlaps(const Box& a, const Box& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool holds(const Box& area, const Box& b)
{
    const double x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
    return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
}

// The lines of the text blocks with their words, in the order collect() reads them.
std::vector<SeenLine> seenLines(tesseract::ResultIterator& it)
{
    using tesseract::RIL_WORD;
    std::vector<SeenLine> lines;
    do {
        if (it.Empty(RIL_WORD) || !PTIsTextType(it.BlockType()))
            continue;
        if (lines.empty() || it.IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            std::unique_ptr<char[]> line(it.GetUTF8Text(tesseract::RIL_TEXTLINE));
            lines.push_back({trimRight(line.get()), boxAt(it, tesseract::RIL_TEXTLINE), {}});
        }
        std::unique_ptr<char[]> word(it.GetUTF8Text(RIL_WORD));
        lines.back().words.push_back(
            {trimRight(word.get()), boxAt(it, RIL_WORD), it.Confidence(RIL_WORD), it.WordIsFromDictionary()});
    } while (it.Next(RIL_WORD));
    return lines;
}

// The pictures of Tesseract's layout at least kMinFigureMm each way.
std::vector<Box> layoutPictures(tesseract::ResultIterator& it, double perMm)
{
    std::vector<Box> pictures;
    do {
        if (!PTIsImageType(it.BlockType()))
            continue;
        const Box b = boxAt(it, tesseract::RIL_BLOCK);
        if (b.right - b.left >= kMinFigureMm * perMm && b.bottom - b.top >= kMinFigureMm * perMm)
            pictures.push_back(b);
    } while (it.Next(tesseract::RIL_BLOCK));
    return pictures;
}

// Unread lines close above each other in one column make one region, and so do lines whose
// boxes overlap (a line split where a mark touched a picture).
bool sameRegion(const Box& a, const Box& b)
{
    const double gap = std::max(a.top, b.top) - std::min(a.bottom, b.bottom);
    const double height = std::min(a.bottom - a.top, b.bottom - b.top);
    return a.left < b.right && b.left < a.right && gap <= kSameBlockGapLines * height;
}

std::vector<Box> regionsOf(std::vector<Box> regions)
{
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < regions.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < regions.size() && !merged; ++j)
                if (sameRegion(regions[i], regions[j])) {
                    const Box& a = regions[i];
                    const Box& b = regions[j];
                    regions[i] = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                                  std::max(a.bottom, b.bottom)};
                    regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
    }
    std::sort(regions.begin(), regions.end(), [](const Box& a, const Box& b) { return a.top < b.top; });
    return regions;
}

}  // namespace

// Reads what the page's layout left unread: lines of ink no recognised word covers are read
// again as blocks of their own and go in where they stand; each picture becomes one figure
// block, and marks recognised in it are dropped. Runs on the recognised page, before Clear().
Recognizer::Outcome Recognizer::readUnread(PIX* page, const CancelFn& cancel, Reading& out)
{
    std::unique_ptr<tesseract::ResultIterator> words(ocr_->GetIterator());
    std::unique_ptr<tesseract::ResultIterator> blocks(ocr_->GetIterator());
    if (!words || !blocks)
        return Outcome::Done;
    const std::vector<SeenLine> lines = seenLines(*words);
    std::vector<Box> wordBoxes;
    for (const SeenLine& l : lines)
        for (const SeenWord& w : l.words)
            wordBoxes.push_back(w.box);
    const UnreadInk ink = FindUnreadInk(page, wordBoxes);
    const double perMm = ink.perMm > 0 ? ink.perMm : 300 / 25.4;
    std::vector<Box> pictures = layoutPictures(*blocks, perMm);
    words.reset();
    blocks.reset();

    // Figures: the large dense marks, and the layout's pictures that hold no text line unread and
    // are no code of modules; a block read as marks only is a figure already (a drawing).
    std::vector<Box> figures = ink.pictures;
    const auto overlapsAny = [](const Box& b, const std::vector<Box>& boxes) {
        return std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) { return overlaps(b, o); });
    };
    for (const Box& p : pictures)
        if (std::none_of(ink.lines.begin(), ink.lines.end(), [&](const Box& l) { return holds(p, l); }) &&
            !overlapsAny(p, figures) && !overlapsAny(p, ink.codes))
            figures.push_back(p);
    pictures.insert(pictures.end(), ink.pictures.begin(), ink.pictures.end());
    std::vector<PlacedBlock> placed = PlaceBlocks(std::move(out.blocks), lines, pictures, kMinFigureMm * perMm);
    // One figure a picture: blocks of marks within a picture found or another such block go.
    std::vector<Box> drawings;
    const auto partOfPicture = [&](const PlacedBlock& p) {
        if (p.block.kind != NSOCR_BLOCK_FIGURE || !p.placed)
            return false;
        if (overlapsAny(p.box, figures) || overlapsAny(p.box, drawings))
            return true;
        drawings.push_back(p.box);
        return false;
    };
    placed.erase(std::remove_if(placed.begin(), placed.end(), partOfPicture), placed.end());

    MonitorContext ctx{nullptr, &cancel};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &onCancelCheck;
    monitor.cancel_this = &ctx;
    Outcome outcome = Outcome::Done;
    for (const Box& region : regionsOf(ink.lines)) {
        if (cancel()) {
            outcome = Outcome::Cancelled;
            break;
        }
        std::string text = readRegion(region, monitor);
        if (ctx.cancelled) {
            outcome = Outcome::Cancelled;
            break;
        }
        if (!text.empty())
            InsertInReadingOrder(placed, {{std::move(text), 0, NSOCR_BLOCK_TEXT}, region, true});
    }
    ocr_->SetPageSegMode(tesseract::PSM_AUTO);
    for (const Box& f : figures)
        InsertInReadingOrder(placed, {{std::string(), 0, NSOCR_BLOCK_FIGURE}, f, true});
    for (auto& p : placed)
        out.blocks.push_back(std::move(p.block));
    return outcome;
}

// The text of one region of the loaded page read as a block of its own: its lines joined by
// CR LF, without marks (words of low confidence found in no dictionary) and lines of no text.
std::string Recognizer::readRegion(const Box& region, tesseract::ETEXT_DESC& monitor)
{
    ocr_->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    ocr_->SetRectangle(int(region.left), int(region.top), int(region.right - region.left),
                      int(region.bottom - region.top));
    if (ocr_->Recognize(&monitor) != 0)
        return {};
    std::unique_ptr<tesseract::ResultIterator> it(ocr_->GetIterator());
    if (!it)
        return {};
    std::string text;
    for (const SeenLine& line : seenLines(*it)) {
        if (isMarks(line))
            continue;
        std::string kept;
        for (const SeenWord& w : line.words)
            if (!looksLikeMarks(w))
                kept += (kept.empty() ? "" : " ") + w.text;
        if (isTextLine(kept))
            text += (text.empty() ? "" : "\r\n") + kept;
    }
    return text;
}

}  // namespace nsocr::worker
