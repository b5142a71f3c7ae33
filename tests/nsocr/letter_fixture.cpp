/*
 * Builds page layouts for the letter head tests in two ways. A Letter records words as millimetre
 * boxes whose widths are estimated from letter counts and font size. layout() then scales those
 * boxes, and can turn them, into a PageLayout. pdfLayout instead reads a PDF page's words through
 * poppler and groups them into lines and blocks. letterFiles reads the expected.tsv table that
 * pairs each PDF with the head it should have. mergeRows and partLine only reshape lines that are
 * already stored, so they must be called after the text calls they act on.
 */
#include "letter_fixture.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <memory>

namespace nsocr::test {
namespace {

// Millimetres per point: a point is 1/72 inch, and an inch is 25.4 mm.
constexpr double kMmPerPt = 25.4 / 72;

// Only the space character separates words, and runs of spaces give no empty words, so "a  b "
// gives {"a", "b"}.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> out;
    std::string w;
    for (char c : line) {
        if (c == ' ') {
            if (!w.empty())
                out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty())
        out.push_back(w);
    return out;
}

std::size_t letters(const std::string& s)  // code points
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "für" counts as 3
    // though it takes 4 bytes.
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

double widthOf(const std::string& word, double size) { return letters(word) * size * 0.5 * kMmPerPt; }

bool boldFont(std::string name)
{
    // Lower-cased first so that a name such as "Arial-BoldMT" matches "bold".
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("bold") != std::string::npos || name.find("black") != std::string::npos ||
           name.find("heavy") != std::string::npos;
}

}  // namespace

void Letter::text(const std::string& line, double left, double top, double size, bool bold)
{
    Line l{size, bold, {}};
    // The gap between words is 0.28 of the size (11 pt gives about 1.09 mm), and each word's
    // height is the size converted to mm.
    const double space = size * 0.28 * kMmPerPt;
    double x = left;
    for (const std::string& w : split(line)) {
        const double width = widthOf(w, size);
        l.words.push_back({w, x, top, x + width, top + size * kMmPerPt});
        x += width + space;
    }
    lines_.push_back(std::move(l));
}

void Letter::right(const std::string& line, double right, double top, double size, bool bold)
{
    const double space = size * 0.28 * kMmPerPt;
    // Starts at minus one gap so that n words add up to n widths and n-1 gaps; text() then places
    // the line so its last word ends at `right`.
    double width = -space;
    for (const std::string& w : split(line))
        width += widthOf(w, size) + space;
    text(line, right - width, top, size, bold);
}

void Letter::justified(const std::string& line, double left, double top, double width, double size)
{
    const std::vector<std::string> words = split(line);
    double inked = 0;
    for (const std::string& w : words)
        inked += widthOf(w, size);
    // The width not taken by the words themselves is shared equally between the n-1 gaps; a single
    // word gets no gap and starts at `left`.
    const double space = words.size() > 1 ? (width - inked) / double(words.size() - 1) : 0;
    Line l{size, false, {}};
    double x = left;
    for (const std::string& w : words) {
        l.words.push_back({w, x, top, x + widthOf(w, size), top + size * kMmPerPt});
        x += widthOf(w, size) + space;
    }
    lines_.push_back(std::move(l));
}

void Letter::mergeRows(double top)
{
    std::vector<Line> kept;
    // Starts at size 0 and bold, so the folds below give the largest size among the matched lines,
    // and bold only if every matched line is bold.
    Line merged{0, true, {}};
    std::size_t at = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        // A line is matched by its first word's top lying within 1.5 mm of `top`.
        if (std::abs(l.words.front().top - top) > 1.5) {
            kept.push_back(std::move(l));
            continue;
        }
        // Keeps the kept-list position where the first matched line stood, so the merged line
        // takes that place in reading order.
        at = std::min(at, kept.size());
        merged.size = std::max(merged.size, l.size);
        merged.bold = merged.bold && l.bold;
        merged.words.insert(merged.words.end(), l.words.begin(), l.words.end());
    }
    // When no line matched, lines_ stays as it was.
    if (merged.words.empty())
        return;
    // Words are sorted left to right so the merged line reads across, e.g. "Frau" at 25 mm comes
    // before "Datum: 12.03.2026" at 125 mm.
    std::sort(merged.words.begin(), merged.words.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), std::move(merged));
    lines_ = std::move(kept);
}

void Letter::partLine(const std::string& line, std::size_t words)
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string text;
        for (const Word& w : lines_[i].words)
            text += (text.empty() ? "" : " ") + w.text;
        // Only a line whose words, joined by single spaces, equal `line` exactly is parted; the
        // first such line is split and the search stops, and no match changes nothing.
        if (text != line)
            continue;
        Line second{lines_[i].size, lines_[i].bold,
                    {lines_[i].words.begin() + static_cast<std::ptrdiff_t>(words), lines_[i].words.end()}};
        lines_[i].words.resize(words);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(second));
        return;
    }
}

worker::PageLayout Letter::layout(double perMm, double degrees) const
{
    // Landscape swaps A4's 210 by 297 mm.
    const double widthMm = landscape_ ? 297 : 210, heightMm = landscape_ ? 210 : 297;
    worker::PageLayout page{widthMm * perMm, heightMm * perMm, perMm, {}};
    // Coordinates are turned about the page centre in mm with y pointing down, so positive degrees
    // turn clockwise as seen on the page.
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = widthMm / 2, cy = heightMm / 2;
    const auto turned = [&](const Word& w) {
        // Each word's box becomes the axis-aligned hull of its four turned corners, in output
        // units.
        worker::Box b{1e18, 1e18, -1e18, -1e18};
        for (double x : {w.left, w.right})
            for (double y : {w.top, w.bottom}) {
                const double tx = cx + (x - cx) * c - (y - cy) * s, ty = cy + (x - cx) * s + (y - cy) * c;
                b = {std::min(b.left, tx * perMm), std::min(b.top, ty * perMm), std::max(b.right, tx * perMm),
                     std::max(b.bottom, ty * perMm)};
            }
        return b;
    };
    for (const Line& l : lines_) {
        worker::LayoutLine out;
        out.size = l.size;
        out.bold = l.bold;
        // Every line gets its own block number, equal to its index.
        out.block = static_cast<int>(page.lines.size());
        out.box = {1e18, 1e18, -1e18, -1e18};
        for (const Word& w : l.words) {
            const worker::Box b = turned(w);
            out.text += (out.text.empty() ? "" : " ") + w.text;
            // Each word's confidence is fixed at 100.
            out.words.push_back({w.text, b, 100});
            out.box = {std::min(out.box.left, b.left), std::min(out.box.top, b.top), std::max(out.box.right, b.right),
                       std::max(out.box.bottom, b.bottom)};
        }
        page.lines.push_back(std::move(out));
    }
    return page;
}

std::vector<LetterFile> letterFiles(const std::string& dir)
{
    std::vector<LetterFile> out;
    std::ifstream in(dir + "/expected.tsv");
    std::string row;
    while (std::getline(in, row)) {
        if (row.empty() || row[0] == '#')
            continue;
        // Starts with one empty field so a row without tabs yields one field, and two adjacent
        // tabs yield an empty field between them.
        std::vector<std::string> fields(1);
        for (char c : row) {
            if (c == '\t')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        LetterFile f;
        f.file = dir + "/" + fields[0];
        // A row with fewer than five fields stands for a file without a head.
        f.letter = fields.size() >= 5;
        if (f.letter) {
            f.want.sender = fields[1];
            f.want.date = fields[2];
            f.want.subject = fields[3];
            std::string line;
            // Runs up to i == size so the part after the last '|' is flushed too; each part is
            // trimmed at both ends, so " Frau | Erika " gives {"Frau", "Erika"}.
            for (std::size_t i = 0; i <= fields[4].size(); ++i) {
                if (i == fields[4].size() || fields[4][i] == '|') {
                    f.want.recipient.emplace_back(line.substr(line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' ')));
                    while (!f.want.recipient.back().empty() && f.want.recipient.back().back() == ' ')
                        f.want.recipient.back().pop_back();
                    line.clear();
                } else {
                    line += fields[4][i];
                }
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

worker::PageLayout pdfLayout(const std::string& path, int index)
{
    worker::PageLayout out;
    // A file that fails to load, or a page that cannot be created, yields an empty PageLayout.
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc)
        return out;
    std::unique_ptr<poppler::page> page(doc->create_page(index));
    if (!page)
        return out;
    const poppler::rectf r = page->page_rect(poppler::crop_box);
    out.width = r.width();
    out.height = r.height();
    // All boxes here are in points, so there are 72/25.4 units per mm.
    out.perMm = 72 / 25.4;
    // A word left of where the previous one ended, or off its line, starts a new line (as in
    // the worker's PDF reader); a line that starts above the previous one, or further below it
    // than 0.7 of a line's height, a new block.
    worker::LayoutLine line;
    double lastTop = 0, lastBottom = 0;
    int block = 0;
    const auto endLine = [&] {
        if (line.words.empty())
            return;
        // The previous line's height, at least 1 pt, scales the gap test: after a line spanning
        // 100 to 110, a line starting at 118 leaves a gap of 8 > 7 and starts a new block.
        const double h = std::max(lastBottom - lastTop, 1.0);
        if (!out.lines.empty() && (line.box.top < lastTop || line.box.top - lastBottom > 0.7 * h))
            ++block;
        line.block = block;
        lastTop = line.box.top;
        lastBottom = line.box.bottom;
        out.lines.push_back(std::move(line));
        line = {};
    };
    for (const poppler::text_box& box : page->text_list(poppler::page::text_list_include_font)) {
        const poppler::byte_array utf8 = box.text().to_utf8();
        std::string word(utf8.begin(), utf8.end());
        // Boxes holding only whitespace are skipped.
        if (word.find_first_not_of(" \t\r\n") == std::string::npos)
            continue;
        const poppler::rectf b = box.bbox();
        const double h = std::max(b.height(), 1.0);
        // A word joins the current line when it starts no more than half its height left of the
        // line's right edge, and overlaps the line vertically by more than 0.3 of its height at
        // both top and bottom.
        const bool sameLine = !line.words.empty() && b.left() >= line.box.right - h * 0.5 &&
                              b.top() < line.box.bottom - h * 0.3 && b.bottom() > line.box.top + h * 0.3;
        if (!sameLine) {
            endLine();
            // A new line starts bold and loses it on any word without font info or with a font
            // name that is not bold.
            line.bold = true;
            line.box = {b.left(), b.top(), b.right(), b.bottom()};
        }
        const bool font = box.has_font_info();
        // The line's size is the largest font size among its words; the box height stands in when
        // the font size is missing or not positive.
        line.size = std::max(line.size, font && box.get_font_size() > 0 ? box.get_font_size() : b.height());
        line.bold = line.bold && font && boldFont(box.get_font_name());
        line.text += (line.text.empty() ? "" : " ") + word;
        line.words.push_back({word, {b.left(), b.top(), b.right(), b.bottom()}, 100});
        line.box = {std::min(line.box.left, b.left()), std::min(line.box.top, b.top()),
                    std::max(line.box.right, b.right()), std::max(line.box.bottom, b.bottom())};
    }
    // Flushes the last line, which no following word has ended.
    endLine();
    return out;
}

}  // namespace nsocr::test
