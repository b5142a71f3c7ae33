// The readers of files without printed pages from hostile bytes. Whatever they read, the
// document they give holds at least one page, each page at least one block, every block valid
// UTF-8 with a heading level of 0 to 3; a text block holds no TAB, a table's rows are as wide
// as each other and no cell holds CR or LF.
//
// The e-book and office readers take named parts; their input is records parted by a zero
// byte, each a part's name, a line end and its bytes (fuzz/corpus/<target>/ has real files'
// parts so written).
#pragma once

#include "fuzz_check.h"
#include "nsocr.h"
#include "worker/flow_formats.h"
#include "worker/utf8_text.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace fuzzflow {

using namespace nsocr::worker;

class MapParts : public Parts {
public:
    MapParts(const std::uint8_t* data, std::size_t size)
    {
        const std::string all(reinterpret_cast<const char*>(data), size);
        std::size_t start = 0;
        while (start <= all.size()) {
            const std::size_t end = std::min(all.find('\0', start), all.size());
            const std::string record = all.substr(start, end - start);
            const std::size_t nl = record.find('\n');
            if (nl != std::string::npos)
                parts_[record.substr(0, nl)] = record.substr(nl + 1);
            start = end + 1;
        }
    }
    bool has(const std::string& name) const override { return parts_.count(name) > 0; }
    std::optional<std::string> read(const std::string& name) override
    {
        auto it = parts_.find(name);
        return it == parts_.end() ? std::nullopt : std::optional(it->second);
    }

private:
    std::map<std::string, std::string> parts_;
};

inline void checkDocument(int rc, FlowBuilder& out)
{
    FUZZ_CHECK(rc == 0 || rc == NSOCR_ERROR_LOAD_FAILED || rc == NSOCR_ERROR_ENCRYPTED);
    if (rc != 0)
        return;
    std::unique_ptr<Document> doc;
    const int finished = out.finish(doc);
    FUZZ_CHECK(finished == 0 || finished == NSOCR_ERROR_LOAD_FAILED || finished == NSOCR_ERROR_TOO_MANY_PAGES);
    if (finished != 0)
        return;
    FUZZ_CHECK(doc && doc->pageCount() > 0);
    for (int p = 0; p < doc->pageCount(); ++p) {
        const Document::TextLayer layer = doc->textLayer(p, true);
        FUZZ_CHECK(!layer.blocks.empty() && layer.whole);
        for (const auto& b : layer.blocks) {
            FUZZ_CHECK(!b.text.empty() && IsValidUtf8(b.text));
            FUZZ_CHECK(b.heading <= 3);
            if (b.kind == NSOCR_BLOCK_TABLE) {
                std::size_t tabs = std::string::npos, rowTabs = 0;
                for (std::size_t i = 0; i <= b.text.size(); ++i) {
                    if (i == b.text.size() || b.text[i] == '\r') {
                        FUZZ_CHECK(tabs == std::string::npos || tabs == rowTabs);
                        tabs = rowTabs;
                        rowTabs = 0;
                        if (i < b.text.size()) {
                            FUZZ_CHECK(i + 1 < b.text.size() && b.text[i + 1] == '\n');
                            ++i;
                        }
                    } else {
                        FUZZ_CHECK(b.text[i] != '\n');
                        rowTabs += b.text[i] == '\t';
                    }
                }
            } else {
                FUZZ_CHECK(b.kind == NSOCR_BLOCK_TEXT && b.text.find('\t') == std::string::npos);
            }
        }
    }
}

template <typename Reader>
void fuzzParts(const std::uint8_t* data, std::size_t size, Reader read)
{
    MapParts parts(data, size);
    FlowBuilder out;
    checkDocument(read(parts, out), out);
}

template <typename Reader>
void fuzzBytes(const std::uint8_t* data, std::size_t size, Reader read)
{
    FlowBuilder out;
    checkDocument(read(std::string_view(reinterpret_cast<const char*>(data), size), out), out);
}

}  // namespace fuzzflow
