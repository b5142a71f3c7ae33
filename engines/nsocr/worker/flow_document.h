// Files without printed pages (e-books, office files, web pages, plain text): their readers
// hand headings, paragraphs, list items and tables to a FlowBuilder in reading order; the
// finished text becomes a Document whose pages are the book's own page list where it has one,
// else parts of about kPartChars characters, each ending at a block's end.
#pragma once

#include "document.h"

#include <string>
#include <vector>

namespace nsocr::worker {

// Characters of text in a part of a file without a page list.
inline constexpr std::size_t kPartChars = 2000;
// Bytes of text one file may give: far above any book, far below the worker's memory limit.
inline constexpr std::size_t kMaxFlowText = 32u * 1024 * 1024;

class FlowBuilder {
public:
    // Each returns false once the text has grown past kMaxFlowText; the reader stops then.
    // Text is UTF-8; runs of white space become one space, line breaks stay as CR LF.
    bool heading(int level, const std::string& text);  // level 1..3 (higher levels count as 3)
    bool paragraph(const std::string& text);
    bool listItem(const std::string& marker, const std::string& text);  // marker: "•", "3." ...
    // Rows of cells; `header`: the first row heads the columns.
    bool table(std::vector<std::vector<std::string>> rows, bool header);
    // The book's next printed page begins with the next block.
    void pageBreak();
    // A heading level for the next block that carries text (a table of contents names it).
    void markHeading(int level) { pendingHeading_ = level; }

    void setTitle(std::string title) { title_ = std::move(title); }
    void setAuthor(std::string author) { author_ = std::move(author); }
    bool full() const { return full_; }
    bool empty() const { return blocks_.empty(); }

    // The document, or NSOCR_ERROR_LOAD_FAILED for a file without any text or past the limit,
    // NSOCR_ERROR_TOO_MANY_PAGES for more pages than a document may have.
    int finish(std::unique_ptr<Document>& doc);

private:
    bool add(proto::TextBlock block);

    std::vector<proto::TextBlock> blocks_;
    std::vector<std::size_t> pageStarts_;  // blocks that begin a printed page
    bool breakPending_ = false;
    int pendingHeading_ = 0;
    std::size_t bytes_ = 0;
    bool full_ = false;
    std::string title_, author_;
};

// Text as a block holds it: white space runs (tabs, line ends included) folded to one space,
// trimmed; invalid UTF-8 replaced.
std::string FoldSpace(const std::string& text);

}  // namespace nsocr::worker
