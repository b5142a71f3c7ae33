// Old German print: the letters of Fraktur spelled as today, and pages set in Fraktur read
// through the C ABI no worse than the best single Tesseract model reads them, while pages in
// Latin letters are read no worse than with the German model alone.
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "test_env.h"
#include "worker/modern_letters.h"

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <map>
#include <memory>

using namespace nsocrtest;

namespace {

TEST(ModernLetters, SpellsOldLettersAsToday)
{
    using nsocr::worker::ModernLetters;
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Waſſer", "Wasser"},
        {"ſchön geſagt", "schön gesagt"},
        {"\uFB01nden \uFB02ach ﬀ ﬃ ﬄ", "finden flach ff ffi ffl"},
        {"Ga\uFB05 Fe\uFB06", "Gast Fest"},
        {"hie\uA75B", "hier"},
        {"Größe, Ärger, daß", "Größe, Ärger, daß"},     // umlauts and ß stay
        {"\xC5", "\xC5"},                                // a lone lead byte stays as it was
        {"a\xC5\xBF", "as"},
    };
    for (const auto& [old, modern] : cases)
        EXPECT_EQ(ModernLetters(old), modern) << old;
}

// The text as drawn, with the long s read as s.
QString modern(QString text)
{
    return text.replace(QChar(0x017F), QLatin1Char('s'));
}

// Character error rate of one Tesseract model reading the page alone (automatic layout, as the
// worker does).
double singleModelCer(const QString& png, const char* model, const QString& expected)
{
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, model) != 0)
        return 1.0;
    api.SetPageSegMode(tesseract::PSM_AUTO);
    PIX* pix = pixRead(png.toUtf8().constData());
    if (!pix)
        return 1.0;
    api.SetImage(pix);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    pixDestroy(&pix);
    return pagerender::charErrorRate(expected, modern(QString::fromUtf8(text.get())));
}

class OldPrint : public ::testing::Test {
protected:
    struct File {
        QString path;
        QString text;  // expected
    };

    static void SetUpTestSuite()
    {
        if (!pagerender::hasFrakturFont())
            return;
        const QString dir = testenv::makeDir(QStringLiteral("fraktur-pages"));
        const QStringList paras = pagerender::frakturParagraphs();
        const std::pair<const char*, pagerender::Page> pages[] = {
            {"fraktur-12", pagerender::renderFraktur(paras, 12)},
            {"fraktur-14", pagerender::renderFraktur(paras.mid(1), 14)},
            {"fraktur-10", pagerender::renderFraktur(paras + paras, 10)},  // a full page of small print
            {"latin-letter", pagerender::render(pagerender::Layout::Letter)},
            {"latin-columns", pagerender::render(pagerender::Layout::TwoColumns)},
        };
        for (const auto& [name, page] : pages) {
            const QString path = dir + "/" + name + ".png";
            ASSERT_TRUE(pagerender::savePng(page.image, path));
            files()[name] = {path, modern(page.text())};
        }
    }

    static std::map<std::string, File>& files()
    {
        static std::map<std::string, File> f;
        return f;
    }

    void SetUp() override
    {
        if (!pagerender::hasFrakturFont())
            GTEST_SKIP() << "no Fraktur font (fonts-blankenburg)";
        ASSERT_EQ(s.rc, 0);
    }

    // The program's reading of the pages as one job: the text of its blocks.
    QString programReads(std::initializer_list<const char*> names)
    {
        Img_Unload(s.img);
        for (const char* n : names)
            EXPECT_EQ(Img_LoadFile(s.img, files()[n].path.toUtf8().constData()), 0) << n;
        EXPECT_EQ(Img_OCR(s.img, 0, 255, NSOCR_OCR_RUN_SYNC), 0);
        return blockTexts(s.img).join("\r\n");
    }

    ScopedWorkers workers_{2};
    Session s;
};

// One page alone is shared by two workers (one reads it as it lies while the other looks at how
// it lies and how it is set); two pages are each looked at before they are read. A full page of
// 10 pt Fraktur is taken for Latin letters when the page is halved to look at it.
TEST_F(OldPrint, FrakturPagesReadNoWorseThanTheBestSingleModel)
{
    double worstBest = 0;  // the larger best single-model rate of the two pages read together
    const std::pair<const char*, bool> pages[] = {{"fraktur-12", true}, {"fraktur-14", true}, {"fraktur-10", false}};
    for (const auto& [name, readTogether] : pages) {
        SCOPED_TRACE(name);
        const File& f = files()[name];
        double best = 1.0;
        for (const char* model : {"deu", "frk", "Fraktur"})
            best = std::min(best, singleModelCer(f.path, model, f.text));
        if (readTogether)
            worstBest = std::max(worstBest, best);
        const QString alone = programReads({name});
        EXPECT_FALSE(alone.contains(QChar(0x017F))) << "the long s is read as s";
        EXPECT_LE(pagerender::charErrorRate(f.text, alone), best) << alone.toStdString();
    }
    const QString both = programReads({"fraktur-12", "fraktur-14"});
    const QString expected = files()["fraktur-12"].text + "\r\n" + files()["fraktur-14"].text;
    EXPECT_LE(pagerender::charErrorRate(expected, both), worstBest) << both.toStdString();
}

TEST_F(OldPrint, LatinPagesReadAsWellAsWithTheGermanModel)
{
    for (const char* name : {"latin-letter", "latin-columns"}) {
        SCOPED_TRACE(name);
        const File& f = files()[name];
        EXPECT_LE(pagerender::charErrorRate(f.text, programReads({name})), singleModelCer(f.path, "deu", f.text));
    }
}

}  // namespace
