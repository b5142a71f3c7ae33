#include "flow_formats.h"
#include "nsocr.h"
#include "utf8_text.h"
#include "xml_input.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <vector>

namespace nsocr::worker {
namespace {

constexpr int kMaxDepth = 200;

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

XmlDocPtr part(Parts& zip, const std::string& name)
{
    const std::optional<std::string> bytes = zip.read(name);
    return bytes ? ParseXml(*bytes) : nullptr;
}

// A paragraph style's heading level: "heading 1".."heading 3" (Word's names in any language
// it stores them in English; German templates' "Überschrift 1" too), or its outline level.
int styleLevel(const xmlNode* style)
{
    const std::string name = lower(Attribute(ChildElement(style, "name"), "val"));
    for (const char* prefix : {"heading ", "\xc3\xbc" "berschrift ", "heading", "\xc3\xbc" "berschrift"}) {
        if (name.starts_with(prefix) && name.size() == std::string(prefix).size() + 1) {
            const char digit = name.back();
            if (digit >= '1' && digit <= '9')
                return std::min(digit - '0', 3);
        }
    }
    if (const xmlNode* outline = FindElement(ChildElement(style, "pPr"), "outlineLvl")) {
        const int level = std::atoi(Attribute(outline, "val").c_str());
        if (level >= 0 && level < 9)
            return std::min(level + 1, 3);
    }
    return 0;
}

// A list level's numFmt that marks its items without counting them.
bool bulletFormat(const std::string& format) { return format.empty() || format == "bullet" || format == "none"; }

class DocxReader {
public:
    DocxReader(Parts& zip, FlowBuilder& out) : zip_(zip), out_(out) {}

    int read()
    {
        XmlDocPtr doc = part(zip_, "word/document.xml");
        if (!doc)
            return NSOCR_ERROR_LOAD_FAILED;
        readStyles();
        readNumbering();
        readCore();
        const xmlNode* body = FindElement(xmlDocGetRootElement(doc.get()), "body");
        if (!body)
            return NSOCR_ERROR_LOAD_FAILED;
        blocks(body, 0);
        return out_.full() ? NSOCR_ERROR_LOAD_FAILED : 0;
    }

private:
    void readStyles()
    {
        XmlDocPtr doc = part(zip_, "word/styles.xml");
        const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        for (const xmlNode* c = root ? root->children : nullptr; c; c = c->next)
            if (IsElement(c, "style") && Attribute(c, "type") == "paragraph")
                if (const int level = styleLevel(c))
                    headingStyles_[Attribute(c, "styleId")] = level;
    }

    // Which lists are numbered: numId -> abstractNumId -> each level's numFmt.
    void readNumbering()
    {
        XmlDocPtr doc = part(zip_, "word/numbering.xml");
        const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        std::map<std::string, std::map<std::string, bool>> abstract;  // id -> level -> bullet
        for (const xmlNode* c = root ? root->children : nullptr; c; c = c->next) {
            if (IsElement(c, "abstractNum")) {
                auto& levels = abstract[Attribute(c, "abstractNumId")];
                for (const xmlNode* l = c->children; l; l = l->next)
                    if (IsElement(l, "lvl"))
                        levels[Attribute(l, "ilvl")] = bulletFormat(Attribute(ChildElement(l, "numFmt"), "val"));
            } else if (IsElement(c, "num")) {
                bullets_[Attribute(c, "numId")] = abstract[Attribute(ChildElement(c, "abstractNumId"), "val")];
            }
        }
    }

    void readCore()
    {
        XmlDocPtr doc = part(zip_, "docProps/core.xml");
        const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        if (const xmlNode* title = ChildElement(root, "title"))
            out_.setTitle(FoldSpace(NodeText(title)));
        if (const xmlNode* creator = ChildElement(root, "creator"))
            out_.setAuthor(FoldSpace(NodeText(creator)));
    }

    void blocks(const xmlNode* node, int depth)
    {
        if (depth > kMaxDepth)
            return;
        for (const xmlNode* c = node->children; c && !out_.full(); c = c->next) {
            if (IsElement(c, "p"))
                paragraph(c);
            else if (IsElement(c, "tbl"))
                table(c);
            else if (IsElement(c, "sdt") || IsElement(c, "sdtContent") || IsElement(c, "customXml") ||
                     IsElement(c, "ins"))
                blocks(c, depth + 1);
        }
    }

    // The text of runs below `node`: w:t, tabs and breaks; deleted text, field codes and the
    // properties left out.
    void runs(const xmlNode* node, std::string& out, int depth)
    {
        if (depth > kMaxDepth)
            return;
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            if (IsElement(c, "t"))
                out += NodeText(c);
            else if (IsElement(c, "tab"))
                out += ' ';
            else if (IsElement(c, "br") || IsElement(c, "cr"))
                out += Attribute(c, "type") == "page" ? std::string(" ") : std::string(kLineBreak);
            else if (IsElement(c, "noBreakHyphen"))
                out += '-';
            else if (IsElement(c, "oMath") || IsElement(c, "oMathPara"))
                mathText(c, out, depth + 1);
            else if (IsElement(c, "r") || IsElement(c, "hyperlink") || IsElement(c, "ins") || IsElement(c, "smartTag") ||
                     IsElement(c, "fldSimple") || IsElement(c, "sdt") || IsElement(c, "sdtContent") ||
                     IsElement(c, "customXml"))
                runs(c, out, depth + 1);
        }
    }

    // A formula (Office Math) as its characters in order, each run of them apart: "a = b 2".
    void mathText(const xmlNode* node, std::string& out, int depth)
    {
        if (depth > kMaxDepth)
            return;
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (IsElement(c, "t"))
                out += " " + NodeText(c) + " ";
            else if (c->type == XML_ELEMENT_NODE && !IsElement(c, "rPr") && !IsElement(c, "ctrlPr"))
                mathText(c, out, depth + 1);
        }
    }

    void paragraph(const xmlNode* p)
    {
        std::string text;
        runs(p, text, 0);
        const xmlNode* props = ChildElement(p, "pPr");
        int level = 0;
        if (auto it = headingStyles_.find(Attribute(ChildElement(props, "pStyle"), "val")); it != headingStyles_.end())
            level = it->second;
        if (const xmlNode* outline = ChildElement(props, "outlineLvl")) {
            const int l = std::atoi(Attribute(outline, "val").c_str());
            if (l >= 0 && l < 9)
                level = std::min(l + 1, 3);
        }
        if (level > 0) {
            out_.heading(level, text);
            return;
        }
        if (const xmlNode* num = ChildElement(props, "numPr")) {
            const std::string numId = Attribute(ChildElement(num, "numId"), "val");
            const std::string ilvl = Attribute(ChildElement(num, "ilvl"), "val");
            if (!numId.empty() && numId != "0") {
                out_.listItem(marker(numId, ilvl.empty() ? "0" : ilvl), text);
                return;
            }
        }
        out_.paragraph(text);
    }

    std::string marker(const std::string& numId, const std::string& ilvl)
    {
        const auto list = bullets_.find(numId);
        const bool bullet = list == bullets_.end() || !list->second.count(ilvl) || list->second.at(ilvl);
        if (bullet)
            return "•";
        // A level's count starts again below a higher level's item.
        auto& counts = counters_[numId];
        const int level = std::atoi(ilvl.c_str());
        std::erase_if(counts, [&](const auto& entry) { return entry.first > level; });
        return std::to_string(++counts[level]) + ".";
    }

    void table(const xmlNode* tbl)
    {
        std::vector<std::vector<std::string>> rows;
        bool header = false;
        for (const xmlNode* tr = tbl->children; tr; tr = tr->next) {
            if (!IsElement(tr, "tr"))
                continue;
            if (rows.empty())
                header = ChildElement(ChildElement(tr, "trPr"), "tblHeader") != nullptr;
            std::vector<std::string> row;
            for (const xmlNode* tc = tr->children; tc; tc = tc->next) {
                if (!IsElement(tc, "tc"))
                    continue;
                std::string cell;
                for (const xmlNode* p = tc->children; p; p = p->next) {
                    if (IsElement(p, "p")) {
                        runs(p, cell, 0);
                        cell += ' ';
                    }
                }
                row.push_back(std::move(cell));
                const int span = std::clamp(
                    std::atoi(Attribute(ChildElement(ChildElement(tc, "tcPr"), "gridSpan"), "val").c_str()), 1, 64);
                for (int k = 1; k < span; ++k)
                    row.emplace_back();
            }
            rows.push_back(std::move(row));
        }
        // Word marks a header row either on the row or in the table's look.
        const xmlNode* look = ChildElement(ChildElement(tbl, "tblPr"), "tblLook");
        if (look && (Attribute(look, "firstRow") == "1" || Attribute(look, "firstRow") == "true"))
            header = true;
        out_.table(std::move(rows), header);
    }

    Parts& zip_;
    FlowBuilder& out_;
    std::map<std::string, int> headingStyles_;
    std::map<std::string, std::map<std::string, bool>> bullets_;  // numId -> ilvl -> bullet
    std::map<std::string, std::map<int, int>> counters_;
};

}  // namespace

int ReadDocx(Parts& zip, FlowBuilder& out) { return DocxReader(zip, out).read(); }

}  // namespace nsocr::worker
