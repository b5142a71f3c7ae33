#include "flow_formats.h"
#include "markup_reader.h"
#include "nsocr.h"

#include <algorithm>
#include <cctype>

namespace nsocr::worker {
namespace {

// The charset a page declares near its start (<meta charset=...> or http-equiv's content).
std::string declaredCharset(std::string_view bytes)
{
    std::string head(bytes.substr(0, 2048));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t at = head.find("charset=");
    if (at == std::string::npos)
        return {};
    std::size_t begin = at + 8;
    while (begin < head.size() && (head[begin] == '"' || head[begin] == '\'' || head[begin] == ' '))
        ++begin;
    std::size_t end = begin;
    while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' || head[end] == '_'))
        ++end;
    return head.substr(begin, end - begin);
}

void readMeta(const xmlNode* root, FlowBuilder& out)
{
    const xmlNode* head = FindElement(root, "head");
    if (!head)
        return;
    if (const xmlNode* title = FindElement(head, "title"))
        out.setTitle(FoldSpace(NodeText(title)));
    for (const xmlNode* c = head->children; c; c = c->next)
        if (IsElement(c, "meta") && Attribute(c, "name") == "author")
            out.setAuthor(FoldSpace(Attribute(c, "content")));
}

}  // namespace

int ReadHtml(std::string_view bytes, FlowBuilder& out)
{
    const std::string text = TextToUtf8(bytes, declaredCharset(bytes));
    XmlDocPtr doc = ParseHtml(text);
    if (!doc)
        return NSOCR_ERROR_LOAD_FAILED;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    readMeta(root, out);
    for (const xmlNode* n = doc->children; n; n = n->next)
        if (!ReadMarkup(n, out))
            return NSOCR_ERROR_LOAD_FAILED;
    return 0;
}

}  // namespace nsocr::worker
