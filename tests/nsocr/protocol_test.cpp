// The worker protocol's frame decoder: frames survive any split of the byte stream, and
// malformed or oversized input is rejected without reading past it.
#include "common/protocol.h"
#include "nsocr.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace nsocr::proto;

namespace {

std::vector<std::uint8_t> concat(const std::vector<std::vector<std::uint8_t>>& parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A page frame carrying `pixelBytes` pixels, whatever its fields say.
std::vector<std::uint8_t> pageFrame(const PageMsg& m, std::size_t pixelBytes)
{
    auto f = encodePageHeader(m);
    f.resize(f.size() + pixelBytes, 0x7F);
    const auto len = static_cast<std::uint32_t>(f.size() - kHeaderSize);
    for (int i = 0; i < 4; ++i)
        f[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(len >> (8 * i));
    return f;
}

std::vector<Frame> decodeAll(const std::vector<std::uint8_t>& bytes, std::size_t chunk,
                             FrameDecoder::Status& last)
{
    FrameDecoder d;
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        d.feed(bytes.data() + i, std::min(chunk, bytes.size() - i));
        Frame f;
        while ((last = d.next(f)) == FrameDecoder::Status::Frame)
            frames.push_back(f);
        if (last == FrameDecoder::Status::Error)
            break;
    }
    return frames;
}

}  // namespace

TEST(FrameDecoder, FramesSurviveEverySplitOfTheStream)
{
    PageMsg page;
    page.job = 7; page.index = 1; page.count = 2; page.width = 3; page.height = 2; page.ppi = 300;
    const auto stream = concat({encode(Type::Ready), encodeJobValue(Type::Progress, 7, 42),
                                encodeBlock(7, 1, {"Grüße\r\naus Köln", 2}), pageFrame(page, 6),
                                encodeCancel(7), encodePageFacts({7, 1, 2, NSOCR_PAGE_TEXT_AT_TOP}),
                                encodeJobValue(Type::JobEnd, 7, 0)});
    for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(7), stream.size()}) {
        SCOPED_TRACE(chunk);
        FrameDecoder::Status last{};
        auto frames = decodeAll(stream, chunk, last);
        ASSERT_EQ(frames.size(), 7u);
        EXPECT_EQ(last, FrameDecoder::Status::NeedMore);
        EXPECT_EQ(frames[0].type, Type::Ready);
        EXPECT_EQ(parseJobValue(frames[1])->value, 42u);
        EXPECT_EQ(parseBlock(frames[2])->block.text, "Grüße\r\naus Köln");
        EXPECT_EQ(parseBlock(frames[2])->block.heading, 2u);
        EXPECT_EQ(parseBlock(frames[2])->page, 1u);
        auto p = parsePage(std::move(frames[3]));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->index, 1u);
        EXPECT_EQ(p->ppi, 300u);
        EXPECT_EQ(p->pixels.size(), 6u);
        EXPECT_EQ(parseCancel(frames[4]), 7u);
        const auto facts = parsePageFacts(frames[5]);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->index, 1u);
        EXPECT_EQ(facts->quarters, 2u);
        EXPECT_EQ(facts->flags, unsigned(NSOCR_PAGE_TEXT_AT_TOP));
        EXPECT_EQ(parseJobValue(frames[6])->job, 7u);
    }
}

// A page with a turn to make (or to decide) travels as a TurnedPage; the decision comes back
// as an Orientation.
TEST(FrameDecoder, TurnedPagesAndOrientationDecisionsKeepTheirFields)
{
    for (std::uint32_t turn : {0u, 3u, kTurnDetect, kTurnDecide}) {
        SCOPED_TRACE(turn);
        PageMsg m;
        m.job = 9; m.index = 0; m.count = 1; m.width = 2; m.height = 2; m.ppi = 150; m.turn = turn;
        FrameDecoder::Status last{};
        auto frames = decodeAll(concat({pageFrame(m, 4), encodeOrientation({9, 0, turn % 4, turn % 2})}), 3, last);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].type, turn == kTurnDetect ? Type::Page : Type::TurnedPage);
        auto p = parsePage(std::move(frames[0]));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->turn, turn);
        EXPECT_EQ(p->job, 9u);
        EXPECT_EQ(p->ppi, 150u);
        EXPECT_EQ(p->pixels.size(), 4u);
        const auto o = parseOrientation(frames[1]);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->job, 9u);
        EXPECT_EQ(o->quarters, turn % 4);
        EXPECT_EQ(o->fraktur, turn % 2);
    }
}

TEST(FrameDecoder, RejectsOversizedAndUnknownFramesForGood)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"length above limit", {0x01, 0x00, 0x00, 0x01, std::uint8_t(Type::Block)}},
        {"length 4 GB", {0xFF, 0xFF, 0xFF, 0xFF, std::uint8_t(Type::Page)}},
        {"unknown type", {0x00, 0x00, 0x00, 0x00, 0x63}},
        {"type zero", {0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDecoder d(1024);
        d.feed(c.bytes.data(), c.bytes.size());
        Frame f;
        EXPECT_EQ(d.next(f), FrameDecoder::Status::Error);
        // A good frame after the bad one is not taken: the stream cannot be trusted any more.
        const auto good = encode(Type::Ready);
        d.feed(good.data(), good.size());
        EXPECT_EQ(d.next(f), FrameDecoder::Status::Error);
        EXPECT_TRUE(d.failed());
    }
}

TEST(FrameDecoder, PayloadsThatDoNotMatchTheirTypeAreRefused)
{
    PageMsg ok;
    ok.job = 1; ok.index = 0; ok.count = 1; ok.width = 4; ok.height = 3; ok.ppi = 300;
    auto page = [&](auto change, std::size_t pixels) {
        PageMsg m = ok;
        change(m);
        return pageFrame(m, pixels);
    };
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"pixels short", page([](PageMsg&) {}, 11)},
        {"pixels long", page([](PageMsg&) {}, 13)},
        {"zero width", page([](PageMsg& m) { m.width = 0; }, 0)},
        {"index beyond count", page([](PageMsg& m) { m.index = 1; }, 12)},
        {"zero pages", page([](PageMsg& m) { m.count = 0; m.index = 0; }, 12)},
        {"width beyond limit", page([](PageMsg& m) { m.width = kMaxSide + 1; m.height = 1; }, kMaxSide + 1)},
        {"page header cut", encode(Type::Page, std::string(23, '\0'))},
        {"progress short", encode(Type::Progress, std::string(7, '\0'))},
        {"job end long", encode(Type::JobEnd, std::string(9, '\0'))},
        {"cancel empty", encode(Type::Cancel)},
        {"block without job", encode(Type::Block, "ab")},
        {"block without page", encode(Type::Block, std::string(7, '\0'))},
        {"block without heading level", encode(Type::Block, std::string(11, '\0'))},
        {"block heading below the smallest", encodeBlock(1, 0, {"Titel", kMaxHeading + 1})},
        {"init failed short", encode(Type::InitFailed, "a")},
        {"page facts short", encode(Type::PageFacts, std::string(15, '\0'))},
        {"page facts turned four quarters", encodePageFacts({1, 0, 4, 0})},
        {"turn beyond deciding", page([](PageMsg& m) { m.turn = kTurnDecide + 1; }, 12)},
        {"turned page header cut", encode(Type::TurnedPage, std::string(27, '\0'))},
        {"orientation short", encode(Type::Orientation, std::string(15, '\0'))},
        {"orientation turned four quarters", encodeOrientation({1, 0, 4})},
        {"orientation in a script beyond Fraktur", encodeOrientation({1, 0, 0, 2})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        FrameDecoder d;
        d.feed(bytes.data(), bytes.size());
        Frame f;
        ASSERT_EQ(d.next(f), FrameDecoder::Status::Frame);
        const Type t = f.type;
        EXPECT_FALSE(parseJobValue(f));
        EXPECT_FALSE(parseCancel(f));
        EXPECT_FALSE(parseBlock(f));
        EXPECT_FALSE(parseU32(f));
        EXPECT_FALSE(parsePageFacts(f));
        EXPECT_FALSE(parseOrientation(f));
        EXPECT_FALSE(parsePage(std::move(f))) << int(t);
    }
    // The unchanged page is accepted, so the rows above fail for the reason they name.
    FrameDecoder d;
    const auto good = pageFrame(ok, 12);
    d.feed(good.data(), good.size());
    Frame f;
    ASSERT_EQ(d.next(f), FrameDecoder::Status::Frame);
    EXPECT_TRUE(parsePage(std::move(f)));
}

// What a document worker says about its file is checked before anything believes it: a count
// below one (-1 included) or above the limit, a size beyond the limits or a result that is no
// error of opening (5 would read as a page count) is refused; the limits themselves pass.
TEST(FrameDecoder, DocumentAnswersOutsideTheLimitsAreRefused)
{
    auto info = [](std::vector<std::uint32_t> words) {
        std::string payload;
        for (std::uint32_t w : words)
            for (int i = 0; i < 4; ++i)
                payload += static_cast<char>(w >> (8 * i));
        return encode(Type::DocInfo, payload);
    };
    std::vector<std::uint32_t> fullLength = {0, kMaxDocumentPages};
    for (std::uint32_t i = 0; i < kMaxDocumentPages; ++i)
        fullLength.insert(fullLength.end(), {2480, 3508, i % 2 ? kPageHasText : 0});
    auto tooLong = fullLength;
    tooLong[1] = kMaxDocumentPages + 1;
    tooLong.insert(tooLong.end(), {2480, 3508, 0});
    fullLength.insert(fullLength.end(), {0, 0});  // no title, no author
    tooLong.insert(tooLong.end(), {0, 0});

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"one page", info({0, 1, 2480, 3508, kPageHasText, 0, 0}), true},
        {"a title of four bytes", info({0, 1, 2480, 3508, 0, 4, 0x74736554, 0}), true},
        {"a title longer than what follows", info({0, 1, 2480, 3508, 0, 9, 0x74736554, 0}), false},
        {"a title beyond the limit", info({0, 1, 2480, 3508, 0, kMaxMeta + 1, 0}), false},
        {"without title and author", info({0, 1, 2480, 3508, 0}), false},
        {"bytes after the author", info({0, 1, 2480, 3508, 0, 0, 0, 7}), false},
        {"the most pages", info(fullLength), true},
        {"encrypted", info({NSOCR_ERROR_ENCRYPTED}), true},
        {"no pages", info({0, 0}), false},
        {"minus one pages", info({0, 0xFFFFFFFFu, 2480, 3508, 0}), false},
        {"one page too many", info(tooLong), false},
        {"count beyond its pages", info({0, 2, 2480, 3508, 0, 0, 0}), false},
        {"zero height", info({0, 1, 2480, 0, 0, 0, 0}), false},
        {"wider than the limit", info({0, 1, kMaxSide + 1, 10, 0, 0, 0}), false},
        {"a part of a text", info({0, 1, 2480, 3508, kPageHasText | kPagePart, 0, 0}), true},
        {"unknown page flag", info({0, 1, 2480, 3508, 4, 0, 0}), false},
        {"a result that reads as a count", info({5}), false},
        {"a result that is no error of opening", info({NSOCR_ERROR_CANCELLED}), false},
        {"failure with pages", info({NSOCR_ERROR_LOAD_FAILED, 1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDecoder d;
        d.feed(c.bytes.data(), c.bytes.size());
        Frame f;
        ASSERT_EQ(d.next(f), FrameDecoder::Status::Frame);
        EXPECT_EQ(parseDocInfo(f).has_value(), c.accepted);
    }
    // The title and author the worker sends come back as sent, cut at the limit.
    DocInfoMsg sent{0, {{2480, 3508, 0}}, "Satzung", std::string(kMaxMeta + 10, 'a')};
    const auto bytes = encodeDocInfo(sent);
    FrameDecoder d;
    d.feed(bytes.data(), bytes.size());
    Frame f;
    ASSERT_EQ(d.next(f), FrameDecoder::Status::Frame);
    const auto got = parseDocInfo(f);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->title, "Satzung");
    EXPECT_EQ(got->author, std::string(kMaxMeta, 'a'));
}

// A text layer's blocks keep their heading levels across the socket; a level beyond the
// smallest heading is refused like any other malformed answer.
TEST(FrameDecoder, TextBlocksKeepTheirHeadingLevels)
{
    const DocTextMsg sent{3, {{"Kapitel 1", 1}, {"Der erste Absatz.", 0}, {"1.1 Anfang", 3}, {"A\tB\r\n1\t2", 0, 1}}};
    DocTextMsg tooDeep = sent;
    tooDeep.blocks[2].heading = kMaxHeading + 1;
    DocTextMsg unknownKind = sent;
    unknownKind.blocks[3].kind = kMaxKind + 1;
    for (const auto& [bytes, accepted] : {std::pair{encodeDocText(sent), true}, std::pair{encodeDocText(tooDeep), false},
                                          std::pair{encodeDocText(unknownKind), false}}) {
        FrameDecoder d;
        d.feed(bytes.data(), bytes.size());
        Frame f;
        ASSERT_EQ(d.next(f), FrameDecoder::Status::Frame);
        const auto got = parseDocText(f);
        ASSERT_EQ(got.has_value(), accepted);
        if (accepted) {
            EXPECT_EQ(got->page, 3u);
            EXPECT_EQ(got->blocks, sent.blocks);
        }
    }
}
