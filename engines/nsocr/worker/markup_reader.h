// The text of an HTML or XHTML tree (a web page, an e-book's chapter) handed to a FlowBuilder:
// h1-h6 as headings (h4 and below as level 3), list items with their bullet or number, tables
// by rows and cells, paragraphs at block elements and line breaks at <br>; scripts, styles and
// the head are left out.
#pragma once

#include "flow_document.h"
#include "xml_input.h"

#include <map>
#include <set>
#include <string>

namespace nsocr::worker {

struct MarkupTargets {
    std::map<std::string, int> headings;  // element id -> heading level (a table of contents)
    std::set<std::string> pages;          // element ids where a printed page begins
};

// False once the builder is full.
bool ReadMarkup(const xmlNode* root, FlowBuilder& out, const MarkupTargets& targets = {});

}  // namespace nsocr::worker
