/*
 * Reads a plain text file into a flow by decoding the bytes to UTF-8, splitting them into lines
 * and gathering groups parted by blank lines, each turned into builder calls by group. A group
 * whose every line begins with a bar is a table. One ending in a line of = or - is a heading. Any
 * other group gives ATX headings, list items and paragraphs in line order.
 */
#include "flow_formats.h"
#include "nsocr.h"
#include "utf8_text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace nsocr::worker {
namespace {

std::string trimmed(const std::string& s)
{
    // Only spaces and tabs are stripped; a line of them alone gives an empty string.
    const std::size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR LF counts as one break, a lone CR or LF as one each; text ending in a break gives
            // a final empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out.push_back(std::move(line));
            line.clear();
        } else {
            line += text[i];
        }
    }
    out.push_back(std::move(line));
    return out;
}

// "# Title" .. "###### Title": the level (at most 3), else 0.
int atxLevel(const std::string& line)
{
    std::size_t n = 0;
    while (n < line.size() && line[n] == '#')
        ++n;
    // A space must follow the hashes: "#### Notes" gives 3, while "#Notes" and seven hashes give
    // 0.
    return n >= 1 && n <= 6 && n < line.size() && line[n] == ' ' ? static_cast<int>(std::min<std::size_t>(n, 3)) : 0;
}

bool underline(const std::string& line, char c)
{
    const std::string t = trimmed(line);
    return t.size() >= 3 && std::all_of(t.begin(), t.end(), [c](char x) { return x == c; });
}

// A list item's marker ("•" for -, * and +, "3." for a number), with the length it takes.
std::string listMarker(const std::string& line, std::size_t& length)
{
    if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
        length = 2;
        return "•";
    }
    if (line.starts_with("\xE2\x80\xA2 ")) {
        length = 4;
        return "•";
    }
    std::size_t n = 0;
    while (n < line.size() && n < 9 && std::isdigit(static_cast<unsigned char>(line[n])))
        ++n;
    // Up to nine digits, then . or ) and a space: "12) Pay" gives "12." with length 4, and "3."
    // alone is no item.
    if (n > 0 && n + 1 < line.size() && (line[n] == '.' || line[n] == ')') && line[n + 1] == ' ') {
        length = n + 2;
        return line.substr(0, n) + ".";
    }
    return {};
}

bool tableRow(const std::string& line) { return line.size() >= 2 && line.front() == '|'; }

bool separatorRow(const std::string& line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == '|' || c == '-' || c == ':' || c == ' '; });
}

// "| a | b |" gives a and b; an empty cell between two bars stays as an empty string, so the cells
// after it keep their positions.
std::vector<std::string> cells(std::string line)
{
    if (line.starts_with('|'))
        line.erase(0, 1);
    if (line.ends_with('|'))
        line.pop_back();
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = line.find('|', start);
        out.push_back(trimmed(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos)
            return out;
        start = bar + 1;
    }
}

// One group of lines between empty lines.
void group(const std::vector<std::string>& g, FlowBuilder& out)
{
    // Tested on the untrimmed lines, so an indented bar starts no row. A separator row marks a
    // header only as the group's second line, and separators elsewhere are dropped.
    if (std::all_of(g.begin(), g.end(), tableRow)) {
        std::vector<std::vector<std::string>> rows;
        bool header = false;
        for (std::size_t i = 0; i < g.size(); ++i) {
            if (separatorRow(g[i])) {
                header = header || i == 1;
                continue;
            }
            rows.push_back(cells(g[i]));
        }
        out.table(std::move(rows), header);
        return;
    }
    // The whole group becomes one heading: level 1 under =, 2 under -, with its other lines
    // joined, each followed by a space.
    if (g.size() >= 2 && (underline(g.back(), '=') || underline(g.back(), '-'))) {
        std::string text;
        for (std::size_t i = 0; i + 1 < g.size(); ++i)
            text += g[i] + " ";
        out.heading(underline(g.back(), '=') ? 1 : 2, text);
        return;
    }
    std::string text, marker;
    bool item = false;
    // Sends what has gathered as a list item or a paragraph and starts afresh.
    const auto flush = [&] {
        if (item)
            out.listItem(marker, text);
        else
            out.paragraph(text);
        text.clear();
        item = false;
    };
    for (const std::string& raw : g) {
        const std::string line = trimmed(raw);
        std::size_t length = 0;
        if (const int level = atxLevel(line)) {
            flush();
            // The title runs from the first space, and trailing hashes and spaces go: "## Intro
            // ##" gives " Intro".
            std::string title = line.substr(static_cast<std::size_t>(line.find(' ')));
            while (!title.empty() && (title.back() == '#' || title.back() == ' '))
                title.pop_back();
            out.heading(level, title);
        } else if (std::string m = listMarker(line, length); !m.empty()) {
            flush();
            item = true;
            marker = std::move(m);
            text = line.substr(length);
        } else {
            // A list item's following lines join with a space; a paragraph keeps its line breaks
            // as kLineBreak.
            if (!text.empty())
                text += item ? std::string(" ") : std::string(kLineBreak);
            text += line;
        }
    }
    flush();
}

}  // namespace

int ReadPlainText(std::string_view bytes, FlowBuilder& out)
{
    // Checked on the raw bytes, before any decoding.
    if (bytes.size() > kMaxFlowText)
        return NSOCR_ERROR_LOAD_FAILED;
    const std::vector<std::string> all = lines(TextToUtf8(bytes));
    std::vector<std::string> g;
    for (const std::string& line : all) {
        if (trimmed(line).empty()) {
            if (!g.empty())
                group(g, out);
            g.clear();
        } else {
            g.push_back(line);
        }
        // Checked after each line, so an overfull builder ends reading early with the same error.
        if (out.full())
            return NSOCR_ERROR_LOAD_FAILED;
    }
    if (!g.empty())
        group(g, out);
    return out.full() ? NSOCR_ERROR_LOAD_FAILED : 0;
}

}  // namespace nsocr::worker
