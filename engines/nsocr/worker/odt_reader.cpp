/*
 * Reads the text of an OpenDocument package into a FlowBuilder. read() first takes title and
 * author from meta.xml. It then records from content.xml's automatic styles which list levels are
 * numbered, since lists need that before their items are walked. Finally it walks the body's text
 * element: headings, paragraphs, sections, lists and tables go to the builder, and other block
 * elements are passed over. The result is NSOCR_ERROR_LOAD_FAILED when content.xml cannot be read
 * or parsed, has no body text, or the builder fills up; otherwise it is 0.
 */
#include "flow_formats.h"
#include "nsocr.h"
#include "utf8_text.h"
#include "xml_input.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace nsocr::worker {
namespace {

constexpr int kMaxDepth = 200;

// A missing entry gives nullptr without parsing.
XmlDocPtr part(Parts& zip, const std::string& name)
{
    const std::optional<std::string> bytes = zip.read(name);
    return bytes ? ParseXml(*bytes) : nullptr;
}

class OdtReader {
public:
    OdtReader(Parts& zip, FlowBuilder& out) : zip_(zip), out_(out) {}

    int read()
    {
        XmlDocPtr doc = part(zip_, "content.xml");
        if (!doc)
            return NSOCR_ERROR_LOAD_FAILED;
        readMeta();
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        readListStyles(FindElement(root, "automatic-styles"));
        const xmlNode* text = FindElement(FindElement(root, "body"), "text");
        if (!text)
            return NSOCR_ERROR_LOAD_FAILED;
        blocks(text, 0);
        // A full builder means the text was cut short, so the load counts as failed.
        return out_.full() ? NSOCR_ERROR_LOAD_FAILED : 0;
    }

private:
    void readMeta()
    {
        XmlDocPtr doc = part(zip_, "meta.xml");
        const xmlNode* meta = doc ? FindElement(xmlDocGetRootElement(doc.get()), "meta") : nullptr;
        if (const xmlNode* title = ChildElement(meta, "title"))
            out_.setTitle(FoldSpace(NodeText(title)));
        // initial-creator is preferred over creator; meta.xml may be missing altogether without
        // failing the load.
        const xmlNode* creator = ChildElement(meta, "initial-creator");
        if (!creator)
            creator = ChildElement(meta, "creator");
        if (creator)
            out_.setAuthor(FoldSpace(NodeText(creator)));
    }

    // Which list styles number their items, level by level (1 = outermost).
    void readListStyles(const xmlNode* styles)
    {
        for (const xmlNode* s = styles ? styles->children : nullptr; s; s = s->next) {
            if (!IsElement(s, "list-style"))
                continue;
            // Every list style gets an entry, even one without numbered levels; a missing or
            // unparsable level reads as 0.
            auto& levels = numbered_[Attribute(s, "name")];
            for (const xmlNode* l = s->children; l; l = l->next)
                if (IsElement(l, "list-level-style-number"))
                    levels[std::atoi(Attribute(l, "level").c_str())] = true;
        }
    }

    void blocks(const xmlNode* node, int depth)
    {
        if (depth > kMaxDepth)
            return;
        for (const xmlNode* c = node->children; c && !out_.full(); c = c->next) {
            if (IsElement(c, "h")) {
                // A missing, zero or unparsable outline-level gives heading level 1.
                const int level = std::atoi(Attribute(c, "outline-level").c_str());
                out_.heading(level > 0 ? level : 1, paragraphText(c));
            } else if (IsElement(c, "p")) {
                out_.paragraph(paragraphText(c));
            } else if (IsElement(c, "list")) {
                list(c, Attribute(c, "style-name"), 1, depth + 1);
            } else if (IsElement(c, "table")) {
                table(c);
            } else if (IsElement(c, "section")) {
                blocks(c, depth + 1);
            }
        }
    }

    void list(const xmlNode* node, std::string style, int level, int depth)
    {
        if (depth > kMaxDepth)
            return;
        // A nested list without its own style-name keeps its parent's style and is looked up one
        // level deeper.
        if (const std::string own = Attribute(node, "style-name"); !own.empty())
            style = own;
        const auto s = numbered_.find(style);
        // Take a style numbered only at level 1: its outer items get "1.", "2." and a list nested
        // inside gets bullets. count starts at 0 for each list, so every nested list numbers from
        // 1.
        const bool numbered = s != numbered_.end() && s->second.count(level);
        int count = 0;
        for (const xmlNode* item = node->children; item && !out_.full(); item = item->next) {
            const bool header = IsElement(item, "list-header");
            if (!IsElement(item, "list-item") && !header)
                continue;
            // A list-header carries no marker.
            std::string marker = header ? "" : numbered ? std::to_string(++count) + "." : "•";
            for (const xmlNode* c = item->children; c; c = c->next) {
                if (IsElement(c, "p")) {
                    out_.listItem(marker, paragraphText(c));
                    marker.clear();  // a second paragraph of the item goes on without it
                } else if (IsElement(c, "h")) {
                    const int l = std::atoi(Attribute(c, "outline-level").c_str());
                    out_.heading(l > 0 ? l : 1, paragraphText(c));
                } else if (IsElement(c, "list")) {
                    list(c, style, level + 1, depth + 1);
                } else if (IsElement(c, "table")) {
                    table(c);
                }
            }
        }
    }

    std::string paragraphText(const xmlNode* node)
    {
        std::string out;
        inlineText(node, out, 0);
        return out;
    }

    // Paragraph text: spans and links walked, text:s as spaces, tabs and line breaks; notes,
    // annotations and frames left out.
    void inlineText(const xmlNode* node, std::string& out, int depth)
    {
        if (depth > kMaxDepth)
            return;
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (c->type == XML_TEXT_NODE) {
                if (c->content)
                    out += reinterpret_cast<const char*>(c->content);
            } else if (IsElement(c, "s")) {
                out += ' ';
            } else if (IsElement(c, "tab")) {
                out += ' ';
            } else if (IsElement(c, "line-break")) {
                out += kLineBreak;
            } else if (IsElement(c, "span") || IsElement(c, "a") || IsElement(c, "meta") || IsElement(c, "ruby") ||
                       IsElement(c, "ruby-base")) {
                inlineText(c, out, depth + 1);
            }
        }
    }

    void table(const xmlNode* node)
    {
        std::vector<std::vector<std::string>> rows;
        bool header = false;
        collectRows(node, rows, header, 0);
        out_.table(std::move(rows), header);
    }

    void collectRows(const xmlNode* node, std::vector<std::vector<std::string>>& rows, bool& header, int depth)
    {
        if (depth > 4)
            return;
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (IsElement(c, "table-header-rows")) {
                // Header rows count as the table's header only when they come before every other
                // row.
                if (rows.empty())
                    header = true;
                collectRows(c, rows, header, depth + 1);
            } else if (IsElement(c, "table-rows") || IsElement(c, "table-row-group")) {
                collectRows(c, rows, header, depth + 1);
            } else if (IsElement(c, "table-row")) {
                std::vector<std::string> row;
                for (const xmlNode* cell = c->children; cell; cell = cell->next) {
                    if (!IsElement(cell, "table-cell") && !IsElement(cell, "covered-table-cell"))
                        continue;
                    std::string text;
                    for (const xmlNode* p = cell->children; p; p = p->next)
                        if (IsElement(p, "p") || IsElement(p, "h"))
                            text += paragraphText(p) + " ";
                    // Covered cells are kept so the columns stay aligned. A repeat count of 1000
                    // is clamped to 64, and a missing one reads as 0 and becomes 1.
                    const int repeat = std::clamp(std::atoi(Attribute(cell, "number-columns-repeated").c_str()), 1, 64);
                    for (int k = 0; k < repeat; ++k)
                        row.push_back(text);
                }
                rows.push_back(std::move(row));
            }
        }
    }

    Parts& zip_;
    FlowBuilder& out_;
    // Filled by readListStyles before the body is walked; only true values are stored, so a level
    // is numbered exactly when it is present.
    std::map<std::string, std::map<int, bool>> numbered_;  // list style -> level -> numbered
};

}  // namespace

// A new reader for each call, so list styles of one document never carry into another.
int ReadOdt(Parts& zip, FlowBuilder& out) { return OdtReader(zip, out).read(); }

}  // namespace nsocr::worker
