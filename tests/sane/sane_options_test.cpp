#include "sane_options.h"

#include <sane/saneopts.h>

#include <gtest/gtest.h>

using nsocr::isFeederSource;
using nsocr::pickGreyMode;
using nsocr::pickResolution;
using nsocr::resolutionDpi;

TEST(SaneOptions, GreyModeUnderTheVendorsSpellings)
{
    const struct {
        std::vector<std::string> offered;
        std::optional<std::string> picked;
    } cases[] = {
        {{"Lineart", "Gray", "Color"}, "Gray"},
        {{"Color", "Grey"}, "Grey"},
        {{"Binary", "Greyscale", "Colour"}, "Greyscale"},
        {{"black & white", "grayscale", "color"}, "grayscale"},
        {{"Black & White", "Gray[Error Diffusion]", "True Gray", "24bit Color"}, "True Gray"},
        {{"Halftone", "Gray Halftone", "16 bit Gray"}, "16 bit Gray"},
        {{"Lineart", "Color"}, std::nullopt},
        {{"Gray[Error Diffusion]", "Color"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered.empty() ? std::string("none") : c.offered.front());
        EXPECT_EQ(pickGreyMode(c.offered), c.picked);
    }
}

namespace {

SANE_Option_Descriptor resolutionOption(SANE_Value_Type type)
{
    SANE_Option_Descriptor d{};
    d.name = SANE_NAME_SCAN_RESOLUTION;
    d.type = type;
    d.unit = SANE_UNIT_DPI;
    d.size = sizeof(SANE_Word);
    d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    d.constraint_type = SANE_CONSTRAINT_NONE;
    return d;
}

SANE_Option_Descriptor withRange(SANE_Value_Type type, const SANE_Range& range)
{
    SANE_Option_Descriptor d = resolutionOption(type);
    d.constraint_type = SANE_CONSTRAINT_RANGE;
    d.constraint.range = &range;
    return d;
}

SANE_Option_Descriptor withList(SANE_Value_Type type, const SANE_Word* list)
{
    SANE_Option_Descriptor d = resolutionOption(type);
    d.constraint_type = SANE_CONSTRAINT_WORD_LIST;
    d.constraint.word_list = list;
    return d;
}

}  // namespace

TEST(SaneOptions, ResolutionFromARange)
{
    const struct {
        const char* name;
        SANE_Range range;
        int dpi;
    } cases[] = {
        {"inside", {50, 1200, 0}, 300},
        {"above the maximum", {50, 200, 0}, 200},
        {"below the minimum", {600, 2400, 0}, 600},
        {"quantised up", {1, 1200, 7}, 302},
        {"quantised down", {0, 1200, 7}, 301},
        {"step does not reach the maximum", {100, 290, 50}, 250},
        {"a single value", {75, 75, 0}, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pickResolution(withRange(SANE_TYPE_INT, c.range), 300), c.dpi);
        const SANE_Range fixed{SANE_FIX(c.range.min), SANE_FIX(c.range.max), SANE_FIX(c.range.quant)};
        const SANE_Option_Descriptor d = withRange(SANE_TYPE_FIXED, fixed);
        EXPECT_EQ(resolutionDpi(d, pickResolution(d, 300)), c.dpi);
    }
}

TEST(SaneOptions, ResolutionFromAList)
{
    const struct {
        const char* name;
        std::vector<SANE_Word> values;
        int dpi;
    } cases[] = {
        {"exact", {75, 150, 300, 600}, 300},
        {"nearest below", {75, 150, 290, 600}, 290},
        {"nearest above", {100, 310, 600}, 310},
        {"tie goes up", {200, 400}, 400},
        {"unsorted", {1200, 75, 600, 200}, 200},
        {"only one", {4800}, 4800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SANE_Word> list{static_cast<SANE_Word>(c.values.size())};
        list.insert(list.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(pickResolution(withList(SANE_TYPE_INT, list.data()), 300), c.dpi);
        std::vector<SANE_Word> fixed{list[0]};
        for (SANE_Word v : c.values) fixed.push_back(SANE_FIX(v));
        const SANE_Option_Descriptor d = withList(SANE_TYPE_FIXED, fixed.data());
        EXPECT_EQ(resolutionDpi(d, pickResolution(d, 300)), c.dpi);
    }
}

TEST(SaneOptions, ResolutionWithoutConstraintIsAskedFor)
{
    EXPECT_EQ(pickResolution(resolutionOption(SANE_TYPE_INT), 300), 300);
    EXPECT_EQ(pickResolution(resolutionOption(SANE_TYPE_FIXED), 300), SANE_FIX(300));
    EXPECT_EQ(resolutionDpi(resolutionOption(SANE_TYPE_FIXED), SANE_FIX(299.6)), 300);
}

TEST(SaneOptions, FeederSources)
{
    for (const char* s : {"Automatic Document Feeder", "ADF", "ADF Front", "ADF Duplex", "adf", "Document Feeder",
                          "Automatic Document Feeder(left aligned)", "Duplex"}) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(isFeederSource(s));
    }
    for (const char* s : {"Flatbed", "FlatBed", "Transparency Adapter", "Film", "Normal", ""}) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(isFeederSource(s));
    }
}
