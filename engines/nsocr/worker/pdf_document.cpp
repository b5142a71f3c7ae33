#include "pdf_document.h"

#include "page_structure.h"
#include "nsocr.h"
#include "outline.h"
#include "text_layer_check.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler/cpp/poppler-toc.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace nsocr::worker {
namespace {

// poppler reports every oddity of a damaged file on stderr; what matters reaches the
// library as a result.
void quiet(const std::string&, void*) {}

// The page's words in poppler's reading order, grouped by their positions: a word left of
// where the previous one ended, or off its line, starts a new line; a line that starts above
// the previous one (a new column) or further below it than kBlockGap of a line's height starts
// a new block. Each line keeps its words where they stand (for finding tables), its largest
// font size and whether all its words are bold (for finding the headings).
constexpr double kBlockGap = 0.7;
// Boxes of one line this far apart (of a line's height) are two words, with or without a
// space between them in the file; a word's parts in two fonts touch.
constexpr double kWordGap = 0.15;

// A word of a bold face: the font's name says so ("Helvetica-Bold", "Arial,Black", ...).
bool boldFont(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("bold") != std::string::npos || name.find("black") != std::string::npos ||
           name.find("heavy") != std::string::npos;
}

class BlockBuilder {
public:
    // `size`: the word's font size (its box's height where the file gives none). A word
    // without a space after it goes on in the next box (poppler parts a word where its font
    // changes).
    void add(const poppler::rectf& box, const std::string& word, bool spaceAfter, double size, bool bold)
    {
        const double h = std::max(box.height(), 1.0);
        const bool sameLine = !text_.empty() && box.left() >= right_ - h * 0.5 &&
                              box.top() < bottom_ - h * 0.3 && box.bottom() > top_ + h * 0.3;
        if (!sameLine) {
            endLine();
            top_ = box.top();
            bottom_ = box.bottom();
        } else if (!text_.empty() && text_.back() != ' ' && box.left() - right_ > kWordGap * h) {
            // poppler ends its line without a space where a wide gap follows (a table's
            // next column): the words stay apart.
            text_ += ' ';
            endWord();
        }
        text_ += word;
        if (spaceAfter)
            text_ += ' ';
        size_ = std::max(size_, size);
        bold_ = bold_ && bold;
        right_ = box.right();
        top_ = std::min(top_, box.top());
        bottom_ = std::max(bottom_, box.bottom());
        const Box b{box.left(), box.top(), box.right(), box.bottom()};
        if (word_.text.empty())
            word_.box = b;
        else
            word_.box = {std::min(word_.box.left, b.left), std::min(word_.box.top, b.top),
                         std::max(word_.box.right, b.right), std::max(word_.box.bottom, b.bottom)};
        word_.text += word;
        if (spaceAfter)
            endWord();
    }

    std::vector<LayoutLine> finish()
    {
        endLine();
        return std::move(lines_);
    }

private:
    void endWord()
    {
        if (!word_.text.empty())
            words_.push_back(std::move(word_));
        word_ = {};
    }

    void endLine()
    {
        endWord();
        while (!text_.empty() && text_.back() == ' ')
            text_.pop_back();
        if (!text_.empty()) {
            const double h = std::max(lastBottom_ - lastTop_, 1.0);
            if (!lines_.empty() && (top_ < lastTop_ || top_ - lastBottom_ > kBlockGap * h))
                ++block_;
            Box box = words_.empty() ? Box{0, 0, 0, 0} : words_.front().box;
            for (const PageWord& w : words_)
                box = {std::min(box.left, w.box.left), std::min(box.top, w.box.top), std::max(box.right, w.box.right),
                       std::max(box.bottom, w.box.bottom)};
            lines_.push_back({std::move(text_), size_, bold_, block_, box, std::move(words_)});
            lastTop_ = top_;
            lastBottom_ = bottom_;
        }
        text_.clear();
        words_.clear();
        size_ = 0;
        bold_ = true;
    }

    std::vector<LayoutLine> lines_;
    int block_ = 0;
    std::string text_;                         // the line being built
    std::vector<PageWord> words_;              // its words
    PageWord word_;                            // the word being built
    double size_ = 0;
    bool bold_ = true;
    double top_ = 0, bottom_ = 0, right_ = 0;
    double lastTop_ = 0, lastBottom_ = 0;      // the line before it
};

// For the tests, with NSOCR_TEST_END_ON_PAGE naming a page (from 0): the worker ends without
// an answer when it reads that page, as on a page that crashes its parser.
void endIfTestPage(int index)
{
    const char* value = std::getenv("NSOCR_TEST_END_ON_PAGE");
    if (index >= 0 && value && *value && std::strtol(value, nullptr, 10) == index)
        ::_exit(3);
}

// A page's text layer as blocks, with its words and where each stands (in points).
struct LayerWords {
    std::vector<proto::TextBlock> blocks;
    std::vector<std::string> words;
    std::vector<Box> boxes;
};

// `index`: the page's number in its document (-1 for the warm-up page). Where the document has
// an outline, it names the headings.
LayerWords readLayer(const poppler::page& page, int index, const Outline& outline = {})
{
    endIfTestPage(index);
    BlockBuilder builder;
    LayerWords layer;
    for (const poppler::text_box& box : page.text_list(poppler::page::text_list_include_font)) {
        const poppler::byte_array utf8 = box.text().to_utf8();
        std::string word(utf8.begin(), utf8.end());
        if (word.find_first_not_of(" \t\r\n") == std::string::npos)
            continue;
        const poppler::rectf r = box.bbox();
        const bool font = box.has_font_info();
        builder.add(r, word, box.has_space_after(), font && box.get_font_size() > 0 ? box.get_font_size() : r.height(),
                    font && boldFont(box.get_font_name()));
        layer.boxes.push_back({r.left(), r.top(), r.right(), r.bottom()});
        layer.words.push_back(std::move(word));
    }
    // A text layer has no rulings to give: poppler does not tell a page's paths. Its tables are
    // found from where their words stand.
    const poppler::rectf size = page.page_rect(poppler::crop_box);
    PageLayout layout{size.width(), size.height(), 72 / 25.4, builder.finish()};
    outline.mark(layout.lines);
    layer.blocks = PageBlocks(layout, {});
    return layer;
}

// A hostile file's outline is read only this far.
constexpr std::size_t kMaxOutlineEntries = 20000;
constexpr int kMaxOutlineDepth = 32;

std::string utf8Of(const poppler::ustring& text)
{
    const poppler::byte_array bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

void collectOutline(const poppler::toc_item& item, int depth, std::vector<OutlineEntry>& out)
{
    for (const poppler::toc_item* child : item.children()) {
        if (!child || out.size() >= kMaxOutlineEntries)
            return;
        out.push_back({utf8Of(child->title()), depth});
        if (depth < kMaxOutlineDepth)
            collectOutline(*child, depth + 1, out);
    }
}

// The document's outline (its bookmarks) in document order; empty when it has none.
Outline outlineOf(const poppler::document& doc)
{
    std::unique_ptr<poppler::toc> toc(doc.create_toc());
    std::vector<OutlineEntry> entries;
    if (toc && toc->root())
        collectOutline(*toc->root(), 1, entries);
    return Outline(entries);
}

// A title or author as the file gives it, white space collapsed, cut at a character's end within
// the protocol's limit.
std::string metaText(const poppler::ustring& text)
{
    std::string out;
    bool space = false;
    for (const char c : utf8Of(text)) {
        if (std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20) {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    if (out.size() > proto::kMaxMeta) {
        std::size_t cut = proto::kMaxMeta;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

// Resolution of the small rendering that tells how much of the page's ink the words cover.
constexpr double kCheckDpi = 36;

double inkCoveredBy(const poppler::page& page, std::vector<Box> boxes)
{
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_paper_color(0xFFFFFFFF);
    const poppler::image image = renderer.render_page(&page, kCheckDpi, kCheckDpi);
    if (!image.is_valid() || image.format() != poppler::image::format_gray8)
        return 1.0;  // unknown: the text layer is taken as it is
    const double scale = kCheckDpi / 72.0;
    for (Box& b : boxes)
        b = {b.left * scale, b.top * scale, b.right * scale, b.bottom * scale};
    return inkCovered(reinterpret_cast<const std::uint8_t*>(image.const_data()), image.width(), image.height(),
                      image.bytes_per_row(), boxes);
}

std::uint64_t pixelsAt(double points, double dpi)
{
    return static_cast<std::uint64_t>(std::ceil(std::max(points, 0.0) * dpi / 72.0));
}

// The resolution a page of that many points is rendered at: kRenderDpi, or for a page that
// would be larger than a recognition page may be (a poster, a plan) the highest that fits;
// 0 when not even one dot an inch fits.
double renderDpi(double widthPt, double heightPt)
{
    double dpi = kRenderDpi;
    if (!pageFits(pixelsAt(widthPt, dpi), pixelsAt(heightPt, dpi))) {
        const double sideDpi = proto::kMaxSide * 72.0 / std::max(widthPt, heightPt);
        const double areaDpi = std::sqrt(double(proto::kMaxPayload - proto::kPageFieldsSize) /
                                         (widthPt * heightPt)) * 72.0;
        dpi = std::floor(std::min(sideDpi, areaDpi) * 0.99);
    }
    while (dpi >= 1 && !pageFits(pixelsAt(widthPt, dpi), pixelsAt(heightPt, dpi)))
        dpi -= 1;
    return dpi >= 1 ? dpi : 0;
}

class PdfDocument : public Document {
public:
    int open(const std::uint8_t* data, std::size_t size)
    {
        poppler::set_debug_error_function(&quiet, nullptr);
        if (size > static_cast<std::size_t>(INT_MAX))
            return NSOCR_ERROR_LOAD_FAILED;
        doc_.reset(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(data), static_cast<int>(size)));
        if (!doc_)
            return NSOCR_ERROR_LOAD_FAILED;
        if (doc_->is_locked())
            return NSOCR_ERROR_ENCRYPTED;
        const int count = doc_->pages();
        if (count <= 0)
            return NSOCR_ERROR_LOAD_FAILED;
        if (count > static_cast<int>(proto::kMaxDocumentPages))
            return NSOCR_ERROR_TOO_MANY_PAGES;
        for (int i = 0; i < count; ++i)
            if (const int rc = addPage(i); rc != 0)
                return rc;
        outline_ = outlineOf(*doc_);
        return 0;
    }

    // Read when the page is asked for, not when the document is opened: a long document opens
    // at once, and each page's text layer costs its time only when the page is read.
    // A layer that reads as nonsense gives no blocks; one that covers little of the ink keeps
    // its blocks for the lines recognition misses.
    TextLayer textLayer(int index, bool judge) override
    {
        std::unique_ptr<poppler::page> page(doc_->create_page(index));
        if (!page)
            return {};
        LayerWords layer = readLayer(*page, index, outline_);
        TextLayer out{std::move(layer.blocks), true};
        if (!judge || out.blocks.empty())
            return out;
        if (!readsAsText(layer.words))
            return {{}, false};
        out.whole = inkCoveredBy(*page, std::move(layer.boxes)) >= kMinCovered;
        return out;
    }

    std::string title() const override { return metaText(doc_->get_title()); }
    std::string author() const override { return metaText(doc_->get_author()); }

    PixPtr render(int index) override { return renderAt(index, dpi_.at(static_cast<std::size_t>(index))); }

    PixPtr renderToLook(int index, double dpi) override
    {
        return renderAt(index, std::min(dpi, dpi_.at(static_cast<std::size_t>(index))));
    }

private:
    PixPtr renderAt(int index, double dpi)
    {
        std::unique_ptr<poppler::page> page(doc_->create_page(index));
        if (!page)
            return nullptr;
        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_image_format(poppler::image::format_gray8);
        renderer.set_paper_color(0xFFFFFFFF);
        const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
        if (!image.is_valid() || image.format() != poppler::image::format_gray8 ||
            !pageFits(static_cast<std::uint64_t>(image.width()), static_cast<std::uint64_t>(image.height())))
            return nullptr;
        PixPtr pix(pixCreate(image.width(), image.height(), 8));
        if (!pix)
            return nullptr;
        const l_int32 wpl = pixGetWpl(pix.get());
        l_uint32* data = pixGetData(pix.get());
        for (int y = 0; y < image.height(); ++y) {
            const auto* src = reinterpret_cast<const std::uint8_t*>(image.const_data()) +
                              static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_row());
            l_uint32* line = data + y * wpl;
            for (int x = 0; x < image.width(); ++x)
                SET_DATA_BYTE(line, x, src[x]);
        }
        pixSetResolution(pix.get(), static_cast<l_int32>(dpi), static_cast<l_int32>(dpi));
        return pix;
    }

    int addPage(int index)
    {
        std::unique_ptr<poppler::page> page(doc_->create_page(index));
        if (!page)
            return NSOCR_ERROR_LOAD_FAILED;
        const poppler::rectf box = page->page_rect(poppler::crop_box);
        if (!(box.width() >= 1 && box.height() >= 1))  // NaN included
            return NSOCR_ERROR_LOAD_FAILED;
        const double dpi = renderDpi(box.width(), box.height());
        if (dpi == 0)
            return NSOCR_ERROR_PAGE_TOO_LARGE;
        std::uint64_t w = pixelsAt(box.width(), dpi);
        std::uint64_t h = pixelsAt(box.height(), dpi);
        const auto turn = page->orientation();
        if (turn == poppler::page::landscape || turn == poppler::page::seascape)
            std::swap(w, h);
        dpi_.push_back(dpi);
        facts_.push_back({static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 0});
        return 0;
    }

    std::unique_ptr<poppler::document> doc_;
    std::vector<double> dpi_;  // each page's rendering resolution
    Outline outline_;
};

// One page with a line in Helvetica, a font PDFs name without embedding it.
std::string warmUpPdf()
{
    const std::string content = "BT /F1 12 Tf 10 30 Td (Ab) Tj ET";
    return "%PDF-1.4\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] "
           "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >> endobj\n"
           "4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
           "5 0 obj << /Length " + std::to_string(content.size()) + " >> stream\n" + content +
           "\nendstream endobj\n"
           "trailer << /Root 1 0 R >>\n%%EOF\n";
}

}  // namespace

std::shared_ptr<void> preparePdfForSandbox()
{
    poppler::set_debug_error_function(&quiet, nullptr);
    static const std::string bytes = warmUpPdf();
    std::shared_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!doc)
        return nullptr;
    if (std::unique_ptr<poppler::page> page(doc->create_page(0)); page) {
        readLayer(*page, -1);
        poppler::page_renderer renderer;
        renderer.set_image_format(poppler::image::format_gray8);
        renderer.render_page(page.get(), 72, 72);
    }
    return doc;
}

int openPdf(const std::uint8_t* data, std::size_t size, std::unique_ptr<Document>& doc)
{
    auto pdf = std::make_unique<PdfDocument>();
    if (const int rc = pdf->open(data, size); rc != 0)
        return rc;
    doc = std::move(pdf);
    return 0;
}

}  // namespace nsocr::worker
