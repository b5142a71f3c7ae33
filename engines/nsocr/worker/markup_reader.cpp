/*
 * Turns a libxml2 tree into the builder's flow in one depth-first walk. Inline text collects in a
 * pending paragraph. flush() hands it over as a heading, a list item or a plain paragraph,
 * depending on the heading level and list marker set when the element was entered. Block elements,
 * headings, list items and tables end the pending paragraph. Tables bypass it: their rows and cell
 * texts are gathered whole and sent as one table. Element ids named in MarkupTargets flush and
 * insert page breaks or heading marks where they stand, and the walk stops once the builder
 * reports full.
 */
#include "markup_reader.h"

#include "utf8_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace nsocr::worker {
namespace {

// Deeper nesting than this is not walked (a hostile file's millions of nested elements).
constexpr int kMaxDepth = 200;

// Lower-cased byte by byte with std::tolower, so only single-byte letters change; a node without a
// name gives "".
std::string lowerName(const xmlNode* node)
{
    std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

bool oneOf(const std::string& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

bool skipped(const std::string& name)
{
    return oneOf(name, {"script", "style", "head", "template", "noscript", "iframe", "object", "select", "textarea"});
}

bool blockElement(const std::string& name)
{
    return oneOf(name, {"p", "div", "section", "article", "blockquote", "pre", "dd", "dt", "dl", "figure",
                        "figcaption", "header", "footer", "nav", "aside", "main", "address", "hr", "caption",
                        "center", "body", "html", "form", "fieldset", "legend", "details", "summary", "ul", "ol",
                        "li", "table", "h1", "h2", "h3", "h4", "h5", "h6"});
}

// h1 to h3 keep their level and h4 to h6 all become 3: "h5" gives min(5, 3) = 3. Any other name
// gives 0, which callers read as no heading.
int headingLevel(const std::string& name)
{
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
        return std::min(name[1] - '0', 3);
    return 0;
}

// A cell's text: its descendants' text, scripts and styles left out.
void cellText(const xmlNode* node, std::string& out, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (c->content)
                out += reinterpret_cast<const char*>(c->content);
        } else if (c->type == XML_ELEMENT_NODE && !skipped(lowerName(c))) {
            // Block elements and br get a space on each side so words from separate blocks don't
            // run together: "<p>a</p><p>b</p>" gives " a  b ". A table nested in a cell is
            // flattened into the cell's text the same way.
            const bool block = blockElement(lowerName(c)) || lowerName(c) == "br";
            if (block)
                out += ' ';
            cellText(c, out, depth + 1);
            if (block)
                out += ' ';
        }
    }
}

class Reader {
public:
    Reader(FlowBuilder& out, const MarkupTargets& targets) : out_(out), targets_(targets) {}

    // The flush after the walk hands over text still pending at the end of the tree; the result is
    // false when the builder filled up.
    bool read(const xmlNode* root)
    {
        walk(root, 0);
        flush();
        return !out_.full();
    }

private:
    struct List {
        bool ordered = false;
        int next = 1;
    };

    // Makes exactly one builder call per flush, even when no text was gathered, then clears text
    // and marker; heading_ is left for element() to reset.
    void flush()
    {
        if (heading_ > 0)
            out_.heading(heading_, text_);
        else if (!marker_.empty())
            out_.listItem(marker_, text_);
        else
            out_.paragraph(text_);
        text_.clear();
        marker_.clear();
    }

    // Pending text is flushed first so that text gathered before this element stays before the
    // break or mark. An id listed in both maps gets the page break first, then the heading mark.
    void target(const xmlNode* node)
    {
        const std::string id = Attribute(node, "id");
        if (id.empty())
            return;
        if (targets_.pages.count(id)) {
            flush();
            out_.pageBreak();
        }
        if (auto it = targets_.headings.find(id); it != targets_.headings.end()) {
            flush();
            out_.markHeading(it->second);
        }
    }

    void text(const xmlNode* node)
    {
        if (!node->content)
            return;
        const char* s = reinterpret_cast<const char*>(node->content);
        // Inside pre, each newline becomes kLineBreak so the lines stay apart; outside it, text is
        // appended as it stands.
        if (pre_ == 0) {
            text_ += s;
            return;
        }
        for (; *s; ++s)
            if (*s == '\n')
                text_ += kLineBreak;
            else
                text_ += *s;
    }

    void table(const xmlNode* node)
    {
        std::vector<std::vector<std::string>> rows;
        bool header = false;
        collectRows(node, rows, header, false, 0);
        out_.table(std::move(rows), header);
    }

    // Rows of this table (inside thead, tbody, tfoot or directly), not of tables within.
    void collectRows(const xmlNode* node, std::vector<std::vector<std::string>>& rows, bool& header, bool inHead,
                     int depth)
    {
        // depth counts from the table element, so only a few levels of thead, tbody or tfoot are
        // entered. Rows of tables nested in cells are not collected, since only these wrappers and
        // tr are looked at.
        if (depth > 3)
            return;
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            const std::string name = lowerName(c);
            if (name == "thead" || name == "tbody" || name == "tfoot") {
                collectRows(c, rows, header, name == "thead", depth + 1);
            } else if (name == "tr") {
                std::vector<std::string> row;
                bool allHeads = true;
                for (const xmlNode* cell = c->children; cell; cell = cell->next) {
                    const std::string cellName = cell->type == XML_ELEMENT_NODE ? lowerName(cell) : "";
                    if (cellName != "td" && cellName != "th")
                        continue;
                    allHeads = allHeads && cellName == "th";
                    std::string t;
                    cellText(cell, t, depth + 1);
                    row.push_back(std::move(t));
                    // A cell spanning columns keeps the columns below it in place.
                    const int span = std::clamp(std::atoi(Attribute(cell, "colspan").c_str()), 1, 64);
                    // A missing or unparsable colspan reads as 0 and is clamped to 1; colspan="3"
                    // adds two empty strings after the cell's text.
                    for (int k = 1; k < span; ++k)
                        row.emplace_back();
                }
                // Only the first row decides the header: it is one when it sits in thead or all
                // its cells are th, and not when it has no cells.
                if (rows.empty())
                    header = !row.empty() && (inHead || allHeads);
                rows.push_back(std::move(row));
            }
        }
    }

    void element(const xmlNode* node, int depth)
    {
        const std::string name = lowerName(node);
        if (skipped(name))
            return;
        // Targets are checked only after skipped elements have returned, so ids inside scripts or
        // the head are never seen.
        target(node);
        if (name == "br") {
            text_ += kLineBreak;
            return;
        }
        // Only the table's rows reach the builder; its other children are not walked here.
        if (name == "table") {
            flush();
            table(node);
            return;
        }
        const bool block = blockElement(name);
        if (block)
            flush();
        // Headings are block elements, so the flush above keeps earlier text out of the heading.
        // The flush after the children sends the heading's own text at this level, and heading_
        // goes back to 0.
        if (const int level = headingLevel(name)) {
            heading_ = level;
            walkChildren(node, depth);
            flush();
            heading_ = 0;
            return;
        }
        if (name == "ul" || name == "ol") {
            List list{name == "ol", 1};
            // An unparsable start gives 0; <ol start="5"> numbers its items "5.", "6." and so on.
            if (const std::string start = Attribute(node, "start"); !start.empty())
                list.next = std::atoi(start.c_str());
            lists_.push_back(list);
            walkChildren(node, depth);
            // Text left after the last item, outside any li, goes out before the list is popped.
            flush();
            lists_.pop_back();
            return;
        }
        if (name == "li") {
            List* list = lists_.empty() ? nullptr : &lists_.back();
            // li is a block element, so the flush above already cleared the previous marker. An li
            // outside any list, or inside ul, gets a bullet.
            marker_ = list && list->ordered ? std::to_string(list->next++) + "." : "•";
            walkChildren(node, depth);
            flush();
            return;
        }
        // A counter, so that nested pre elements end only when the outermost one does.
        if (name == "pre")
            ++pre_;
        walkChildren(node, depth);
        if (name == "pre")
            --pre_;
        if (block)
            flush();
    }

    void walkChildren(const xmlNode* node, int depth)
    {
        for (const xmlNode* c = node->children; c && !out_.full(); c = c->next)
            walk(c, depth + 1);
    }

    void walk(const xmlNode* node, int depth)
    {
        if (depth > kMaxDepth || out_.full())
            return;
        // Comments, processing instructions and other node kinds are passed over.
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            text(node);
        else if (node->type == XML_ELEMENT_NODE)
            element(node, depth);
        else if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE)
            walkChildren(node, depth);
    }

    FlowBuilder& out_;
    const MarkupTargets& targets_;
    std::string text_;    // the paragraph being gathered
    std::string marker_;  // its list marker, for a list item
    int heading_ = 0;     // its heading level, for a heading
    // Depth of open pre elements; newlines are kept while it is above 0.
    int pre_ = 0;
    // Open lists, innermost last; each li takes its number from the last one.
    std::vector<List> lists_;
};

}  // namespace

bool ReadMarkup(const xmlNode* root, FlowBuilder& out, const MarkupTargets& targets)
{
    // A null root emits nothing and counts as success.
    if (!root)
        return true;
    return Reader(out, targets).read(root);
}

}  // namespace nsocr::worker
