#include "flow_document.h"

#include "nsocr.h"
#include "tables.h"
#include "utf8_text.h"

#include <algorithm>

namespace nsocr::worker {
namespace {

// A page of a file without printed pages, as the rendering resolution would size an A4 page:
// the program shows text pages, never these pixels.
constexpr std::uint32_t kPageWidth = 2480;
constexpr std::uint32_t kPageHeight = 3508;

std::size_t characters(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Explicit line breaks (kLineBreak) within a block become CR LF, as between a page's lines.
std::string withLineEnds(std::string text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, kLineBreak.size(), kLineBreak) == 0) {
            out += "\r\n";
            i += kLineBreak.size() - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A table cell holds no TAB, CR or LF: a line break in it reads as a space.
std::string cellText(const std::string& text)
{
    std::string out = FoldSpace(text);
    std::string plain;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, kLineBreak.size(), kLineBreak) == 0) {
            plain += ' ';
            i += kLineBreak.size() - 1;
        } else {
            plain += out[i];
        }
    }
    return FoldSpace(plain);
}

class FlowDocument : public Document {
public:
    // `parts`: the pages are parts of the text, not the book's printed pages.
    FlowDocument(std::vector<proto::TextBlock> blocks, std::vector<std::size_t> starts, bool parts, std::string title,
                 std::string author)
        : blocks_(std::move(blocks)), starts_(std::move(starts)), title_(std::move(title)), author_(std::move(author))
    {
        const std::uint32_t flags = proto::kPageHasText | (parts ? proto::kPagePart : 0);
        for (std::size_t i = 0; i < starts_.size(); ++i)
            facts_.push_back({kPageWidth, kPageHeight, flags});
    }

    TextLayer textLayer(int page, bool) override
    {
        TextLayer layer;
        if (page < 0 || static_cast<std::size_t>(page) >= starts_.size())
            return layer;
        const std::size_t begin = starts_[static_cast<std::size_t>(page)];
        const std::size_t end =
            static_cast<std::size_t>(page) + 1 < starts_.size() ? starts_[static_cast<std::size_t>(page) + 1] : blocks_.size();
        layer.blocks.assign(blocks_.begin() + static_cast<std::ptrdiff_t>(begin),
                            blocks_.begin() + static_cast<std::ptrdiff_t>(end));
        return layer;
    }
    PixPtr render(int) override { return nullptr; }
    std::string title() const override { return title_; }
    std::string author() const override { return author_; }

private:
    std::vector<proto::TextBlock> blocks_;
    std::vector<std::size_t> starts_;  // each page's first block
    std::string title_, author_;
};

// Parts of about `size` characters, each ending at a block's end.
std::vector<std::size_t> parts(const std::vector<proto::TextBlock>& blocks, std::size_t size)
{
    std::vector<std::size_t> starts{0};
    std::size_t inPart = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        inPart += characters(blocks[i].text);
        if (inPart >= size && i + 1 < blocks.size()) {
            starts.push_back(i + 1);
            inPart = 0;
        }
    }
    return starts;
}

}  // namespace

std::string FoldSpace(const std::string& text)
{
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    bool space = false;
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            space = !out.empty();
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        const bool lineBreak = valid.compare(i, kLineBreak.size(), kLineBreak) == 0;
        if (space && !lineBreak && !(out.size() >= kLineBreak.size() &&
                                     out.compare(out.size() - kLineBreak.size(), kLineBreak.size(), kLineBreak) == 0))
            out += ' ';
        space = false;
        if (lineBreak) {
            out += kLineBreak;
            i += kLineBreak.size() - 1;
        } else {
            out += c;
        }
    }
    // No line break at either end of a block.
    while (out.size() >= kLineBreak.size() && out.compare(0, kLineBreak.size(), kLineBreak) == 0)
        out.erase(0, kLineBreak.size());
    while (out.size() >= kLineBreak.size() &&
           out.compare(out.size() - kLineBreak.size(), kLineBreak.size(), kLineBreak) == 0)
        out.erase(out.size() - kLineBreak.size());
    return out;
}

bool FlowBuilder::add(proto::TextBlock block)
{
    if (full_)
        return false;
    if (block.text.empty())
        return true;
    if (pendingHeading_ > 0 && block.kind == NSOCR_BLOCK_TEXT && block.heading == 0)
        block.heading = static_cast<std::uint32_t>(pendingHeading_);
    pendingHeading_ = 0;
    bytes_ += block.text.size();
    if (bytes_ > kMaxFlowText) {
        full_ = true;
        return false;
    }
    if (breakPending_ && (pageStarts_.empty() || pageStarts_.back() != blocks_.size()))
        pageStarts_.push_back(blocks_.size());
    breakPending_ = false;
    blocks_.push_back(std::move(block));
    return true;
}

bool FlowBuilder::heading(int level, const std::string& text)
{
    const auto h = static_cast<std::uint32_t>(std::clamp(level, 1, static_cast<int>(proto::kMaxHeading)));
    return add({withLineEnds(FoldSpace(text)), h, NSOCR_BLOCK_TEXT});
}

bool FlowBuilder::paragraph(const std::string& text) { return add({withLineEnds(FoldSpace(text)), 0, NSOCR_BLOCK_TEXT}); }

bool FlowBuilder::listItem(const std::string& marker, const std::string& text)
{
    const std::string body = FoldSpace(text);
    if (body.empty())
        return !full_;
    return add({withLineEnds(marker.empty() ? body : marker + " " + body), 0, NSOCR_BLOCK_TEXT});
}

bool FlowBuilder::table(std::vector<std::vector<std::string>> rows, bool header)
{
    Table t;
    std::size_t width = 0;
    for (auto& row : rows) {
        for (auto& cell : row)
            cell = cellText(cell);
        while (!row.empty() && row.back().empty())
            row.pop_back();
        width = std::max(width, row.size());
    }
    std::erase_if(rows, [](const std::vector<std::string>& row) { return row.empty(); });
    if (width == 0)
        return !full_;
    for (auto& row : rows)
        row.resize(width);
    t.cells = std::move(rows);
    t.header = header;
    return add({TableText(t), 0, NSOCR_BLOCK_TABLE});
}

void FlowBuilder::pageBreak() { breakPending_ = true; }

int FlowBuilder::finish(std::unique_ptr<Document>& doc)
{
    if (full_ || blocks_.empty())
        return NSOCR_ERROR_LOAD_FAILED;
    std::vector<std::size_t> starts;
    if (!pageStarts_.empty()) {
        starts = pageStarts_;
        starts.front() = 0;  // what comes before the first printed page belongs to it
    } else {
        std::size_t total = 0;
        for (const auto& b : blocks_)
            total += characters(b.text);
        // A long book gets longer parts, so that it stays within the pages a document may have.
        starts = parts(blocks_, std::max(kPartChars, total / proto::kMaxDocumentPages + 1));
    }
    if (starts.size() > proto::kMaxDocumentPages)
        return NSOCR_ERROR_TOO_MANY_PAGES;
    doc = std::make_unique<FlowDocument>(std::move(blocks_), std::move(starts), pageStarts_.empty(), std::move(title_),
                                         std::move(author_));
    return 0;
}

}  // namespace nsocr::worker
