// The bound on a document job's text: pages are taken until their characters together go
// beyond the limit; the page that does is refused, and every page after it.
#include "lib/text_budget.h"

#include <gtest/gtest.h>

using namespace nsocr;

namespace {

// A page of blocks of these lengths.
std::vector<Block> page(std::vector<std::size_t> lengths)
{
    std::vector<Block> blocks;
    for (std::size_t n : lengths)
        blocks.push_back({std::u16string(n, u'x')});
    return blocks;
}

}  // namespace

TEST(TextBudget, RefusesThePageBeyondTheLimitAndAllAfterIt)
{
    const struct {
        const char* what;
        std::vector<std::vector<std::size_t>> pages;
        std::vector<bool> taken;
    } cases[] = {
        {"exactly the limit over pages", {{4, 3}, {}, {3}}, {true, true, true}},
        {"one character beyond", {{4, 3}, {4}}, {true, false}},
        {"one page beyond at once", {{11}}, {false}},
        {"an empty page after the limit was passed", {{6}, {5}, {}, {0}}, {true, false, false, false}},
    };
    for (const auto& c : cases) {
        TextBudget budget(10);
        std::vector<bool> taken;
        for (const auto& lengths : c.pages)
            taken.push_back(budget.take(page(lengths)));
        EXPECT_EQ(taken, c.taken) << c.what;
    }
}
