// XML and HTML from untrusted bytes in memory (libxml2): never from the network, never an
// external entity or DTD loaded, and a document that declares entities of its own (the way to
// an entity bomb or to a local file) refused outright. Small helpers for walking the tree.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace nsocr::worker {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// nullptr for a document that is not well-formed XML or declares entities.
XmlDocPtr ParseXml(std::string_view bytes);
// HTML as browsers take it (libxml2's HTML parser recovers from any damage); `utf8` is the
// page's text already in UTF-8.
XmlDocPtr ParseHtml(std::string_view utf8);
// Initialises libxml2 before the sandbox closes the file system, and turns off its catalogs.
void PrepareXmlForSandbox();

// An element of that local name, whatever its namespace (HTML names compared without case).
bool IsElement(const xmlNode* node, const char* localName);
// An attribute's value by its local name, whatever its namespace; empty where it is missing.
std::string Attribute(const xmlNode* node, const char* localName);
// The node's text and its descendants', as it stands.
std::string NodeText(const xmlNode* node);
// The first child element of that local name, or nullptr.
const xmlNode* ChildElement(const xmlNode* node, const char* localName);
// The first element of that local name in document order below `node`, or nullptr.
const xmlNode* FindElement(const xmlNode* node, const char* localName);

}  // namespace nsocr::worker
