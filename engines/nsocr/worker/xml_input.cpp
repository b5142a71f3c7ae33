#include "xml_input.h"

#include <libxml/HTMLparser.h>
#include <libxml/catalog.h>
#include <libxml/parser.h>

#include <strings.h>

namespace nsocr::worker {
namespace {

bool declaresEntities(std::string_view bytes) { return bytes.find("<!ENTITY") != std::string_view::npos; }

// libxml2 prints nothing of a damaged file: the result says it.
void quiet(void*, const char*, ...) {}

}  // namespace

void PrepareXmlForSandbox()
{
    xmlInitParser();
    xmlCatalogSetDefaults(XML_CATA_ALLOW_NONE);
    xmlSetGenericErrorFunc(nullptr, &quiet);
    XmlDocPtr xml = ParseXml("<a>b</a>");
    XmlDocPtr html = ParseHtml("<p>b</p>");
}

XmlDocPtr ParseXml(std::string_view bytes)
{
    if (declaresEntities(bytes) || bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    XmlDocPtr doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "file.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
    if (!doc || !xmlDocGetRootElement(doc.get()))
        return nullptr;
    // An entity declared anyway (through a parameter entity, say) is refused as well.
    if (doc->intSubset && doc->intSubset->entities)
        return nullptr;
    return doc;
}

XmlDocPtr ParseHtml(std::string_view utf8)
{
    if (declaresEntities(utf8) || utf8.size() > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    XmlDocPtr doc(htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), "file.html", "UTF-8",
                                 HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER |
                                     HTML_PARSE_IGNORE_ENC | HTML_PARSE_NOIMPLIED));
    if (!doc || !xmlDocGetRootElement(doc.get()))
        return nullptr;
    return doc;
}

bool IsElement(const xmlNode* node, const char* localName)
{
    return node && node->type == XML_ELEMENT_NODE && node->name &&
           ::strcasecmp(reinterpret_cast<const char*>(node->name), localName) == 0;
}

std::string Attribute(const xmlNode* node, const char* localName)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        return {};
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (!a->name || ::strcasecmp(reinterpret_cast<const char*>(a->name), localName) != 0)
            continue;
        std::string value;
        for (const xmlNode* c = a->children; c; c = c->next)
            if (c->content)
                value += reinterpret_cast<const char*>(c->content);
        return value;
    }
    return {};
}

std::string NodeText(const xmlNode* node)
{
    std::string out;
    if (!node)
        return out;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content)
            out += reinterpret_cast<const char*>(node->content);
        return out;
    }
    for (const xmlNode* c = node->children; c; c = c->next)
        out += NodeText(c);
    return out;
}

const xmlNode* ChildElement(const xmlNode* node, const char* localName)
{
    for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next)
        if (IsElement(c, localName))
            return c;
    return nullptr;
}

const xmlNode* FindElement(const xmlNode* node, const char* localName)
{
    for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next) {
        if (IsElement(c, localName))
            return c;
        if (const xmlNode* found = FindElement(c, localName))
            return found;
    }
    return nullptr;
}

}  // namespace nsocr::worker
