#include "text_budget.h"

namespace nsocr {

bool TextBudget::take(const std::vector<Block>& blocks)
{
    for (const Block& b : blocks) {
        if (b.text.size() > left_) {
            spent_ = true;
            break;
        }
        left_ -= b.text.size();
    }
    return !spent_;
}

}  // namespace nsocr
