// How much text one document job may hand over: a bound against hostile files, whose text
// layers may hold far more than any book (a page's layer may fill a whole frame, and a document
// may have NSOCR_MAX_DOCUMENT_PAGES pages). Counted in UTF-16 characters, as the job keeps them.
#pragma once

#include "text.h"

#include <cstddef>
#include <vector>

namespace nsocr {

class TextBudget {
public:
    explicit TextBudget(std::size_t limit) : left_(limit) {}

    // Takes a page's blocks: false once the job's text goes beyond the limit (and from then on).
    bool take(const std::vector<Block>& blocks);

private:
    std::size_t left_;
    bool spent_ = false;
};

}  // namespace nsocr
