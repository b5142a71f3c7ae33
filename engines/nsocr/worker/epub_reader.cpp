#include "flow_formats.h"
#include "markup_reader.h"
#include "nsocr.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace nsocr::worker {
namespace {

// Font obfuscation (IDPF and Adobe): the only encryption that leaves the text readable.
bool fontObfuscation(const std::string& algorithm)
{
    return algorithm == "http://www.idpf.org/2008/embedding" || algorithm == "http://ns.adobe.com/pdf/enc#RC";
}

// True when META-INF/encryption.xml encrypts anything but fonts: the book is locked (DRM).
bool locked(Parts& zip)
{
    if (!zip.has("META-INF/encryption.xml"))
        return false;
    const std::optional<std::string> bytes = zip.read("META-INF/encryption.xml");
    XmlDocPtr doc = bytes ? ParseXml(*bytes) : nullptr;
    if (!doc)
        return true;
    bool found = false;
    const std::function<void(const xmlNode*)> visit = [&](const xmlNode* n) {
        for (const xmlNode* c = n->children; c && !found; c = c->next) {
            if (IsElement(c, "EncryptionMethod") && !fontObfuscation(Attribute(c, "Algorithm")))
                found = true;
            else if (c->type == XML_ELEMENT_NODE)
                visit(c);
        }
    };
    visit(reinterpret_cast<const xmlNode*>(doc.get()));
    return found;
}

struct Item {
    std::string path;  // within the archive
    std::string mediaType;
    std::string properties;
};

struct Package {
    std::string path;
    std::map<std::string, Item> manifest;  // by id
    std::vector<std::string> spine;         // paths in reading order
    std::string ncx;                        // path of the EPUB 2 table of contents
    std::string nav;                        // path of the EPUB 3 navigation document
};

// Targets of the table of contents and of the page list, by file and element id; an empty id
// stands for the file's start.
struct Targets {
    std::map<std::string, MarkupTargets> byFile;
    void heading(const std::string& base, const std::string& href, int level)
    {
        auto [file, id] = split(base, href);
        byFile[file].headings.emplace(id, std::min(level, 3));
    }
    void page(const std::string& base, const std::string& href)
    {
        auto [file, id] = split(base, href);
        byFile[file].pages.insert(id);
    }
    static std::pair<std::string, std::string> split(const std::string& base, const std::string& href)
    {
        const std::size_t hash = href.find('#');
        return {ResolveZipPath(base, href), hash == std::string::npos ? std::string() : PercentDecoded(href.substr(hash + 1))};
    }
};

std::optional<std::string> rootFile(Parts& zip)
{
    const std::optional<std::string> bytes = zip.read("META-INF/container.xml");
    XmlDocPtr doc = bytes ? ParseXml(*bytes) : nullptr;
    const xmlNode* root = doc ? FindElement(reinterpret_cast<const xmlNode*>(doc.get()), "rootfile") : nullptr;
    if (!root || Attribute(root, "full-path").empty())
        return std::nullopt;
    return Attribute(root, "full-path");
}

bool readPackage(Parts& zip, Package& pkg, FlowBuilder& out)
{
    const std::optional<std::string> bytes = zip.read(pkg.path);
    XmlDocPtr doc = bytes ? ParseXml(*bytes) : nullptr;
    if (!doc)
        return false;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (const xmlNode* metadata = FindElement(root, "metadata")) {
        if (const xmlNode* title = FindElement(metadata, "title"))
            out.setTitle(FoldSpace(NodeText(title)));
        if (const xmlNode* creator = FindElement(metadata, "creator"))
            out.setAuthor(FoldSpace(NodeText(creator)));
    }
    const xmlNode* manifest = ChildElement(root, "manifest");
    const xmlNode* spine = ChildElement(root, "spine");
    if (!manifest || !spine)
        return false;
    for (const xmlNode* c = manifest->children; c; c = c->next)
        if (IsElement(c, "item"))
            pkg.manifest[Attribute(c, "id")] = {ResolveZipPath(pkg.path, Attribute(c, "href")),
                                                Attribute(c, "media-type"), Attribute(c, "properties")};
    for (const auto& [id, item] : pkg.manifest)
        if (item.properties.find("nav") != std::string::npos)
            pkg.nav = item.path;
    if (auto it = pkg.manifest.find(Attribute(spine, "toc")); it != pkg.manifest.end())
        pkg.ncx = it->second.path;
    for (const xmlNode* c = spine->children; c; c = c->next) {
        if (!IsElement(c, "itemref") || Attribute(c, "linear") == "no")
            continue;
        auto it = pkg.manifest.find(Attribute(c, "idref"));
        if (it == pkg.manifest.end())
            return false;
        if (it->second.mediaType.find("html") != std::string::npos)
            pkg.spine.push_back(it->second.path);
    }
    return !pkg.spine.empty();
}

// An EPUB 3 navigation document: its "toc" nav's nested entries as heading levels, its
// "page-list" nav's entries as printed pages.
void navTargets(const xmlNode* node, const std::string& base, Targets& targets, int level, bool pages, int depth)
{
    if (depth > 60)
        return;
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (IsElement(c, "nav")) {
            const std::string type = Attribute(c, "type");
            if (type == "toc")
                navTargets(c, base, targets, 0, false, depth + 1);
            else if (type == "page-list")
                navTargets(c, base, targets, 0, true, depth + 1);
            continue;
        }
        if (IsElement(c, "a") && !Attribute(c, "href").empty()) {
            if (pages)
                targets.page(base, Attribute(c, "href"));
            else if (level > 0)
                targets.heading(base, Attribute(c, "href"), level);
        }
        navTargets(c, base, targets, IsElement(c, "ol") ? level + 1 : level, pages, depth + 1);
    }
}

// An EPUB 2 NCX: navPoints nested as heading levels, pageTargets as printed pages.
void ncxTargets(const xmlNode* node, const std::string& base, Targets& targets, int level, int depth)
{
    if (depth > 60)
        return;
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (IsElement(c, "navPoint")) {
            if (const xmlNode* content = ChildElement(c, "content"))
                targets.heading(base, Attribute(content, "src"), level + 1);
            ncxTargets(c, base, targets, level + 1, depth + 1);
        } else if (IsElement(c, "pageTarget")) {
            if (const xmlNode* content = ChildElement(c, "content"))
                targets.page(base, Attribute(content, "src"));
        } else if (c->type == XML_ELEMENT_NODE) {
            ncxTargets(c, base, targets, level, depth + 1);
        }
    }
}

Targets readTargets(Parts& zip, const Package& pkg)
{
    Targets targets;
    const std::string& path = pkg.nav.empty() ? pkg.ncx : pkg.nav;
    if (path.empty())
        return targets;
    const std::optional<std::string> bytes = zip.read(path);
    XmlDocPtr doc = bytes ? ParseXml(*bytes) : nullptr;
    if (!doc)
        return targets;
    if (pkg.nav.empty())
        ncxTargets(reinterpret_cast<const xmlNode*>(doc.get()), path, targets, 0, 0);
    else
        navTargets(reinterpret_cast<const xmlNode*>(doc.get()), path, targets, 0, false, 0);
    return targets;
}

int readChapter(Parts& zip, const std::string& path, const Targets& targets, FlowBuilder& out)
{
    const std::optional<std::string> bytes = zip.read(path);
    if (!bytes)
        return NSOCR_ERROR_LOAD_FAILED;
    XmlDocPtr doc = ParseXml(*bytes);
    if (!doc && bytes->find("<!ENTITY") == std::string::npos)
        doc = ParseHtml(TextToUtf8(*bytes));  // a chapter that is not well-formed, read as a browser would
    if (!doc)
        return NSOCR_ERROR_LOAD_FAILED;
    static const MarkupTargets none;
    const auto it = targets.byFile.find(path);
    const MarkupTargets& mine = it == targets.byFile.end() ? none : it->second;
    if (mine.pages.count(""))
        out.pageBreak();
    if (auto h = mine.headings.find(""); h != mine.headings.end())
        out.markHeading(h->second);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    const xmlNode* body = FindElement(root, "body");
    return ReadMarkup(body ? body : root, out, mine) ? 0 : NSOCR_ERROR_LOAD_FAILED;
}

}  // namespace

int ReadEpub(Parts& zip, FlowBuilder& out)
{
    if (locked(zip))
        return NSOCR_ERROR_ENCRYPTED;
    Package pkg;
    const std::optional<std::string> root = rootFile(zip);
    if (!root)
        return NSOCR_ERROR_LOAD_FAILED;
    pkg.path = *root;
    if (!readPackage(zip, pkg, out))
        return NSOCR_ERROR_LOAD_FAILED;
    const Targets targets = readTargets(zip, pkg);
    for (const std::string& path : pkg.spine)
        if (const int rc = readChapter(zip, path, targets, out); rc != 0)
            return rc;
    return 0;
}

}  // namespace nsocr::worker
