// Running heads and page numbers: which blocks of which pages are marked, in documents made
// for each case (a body paragraph of its own on every page, heads and numbers around it).
#include "running_heads.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

namespace {

using Pages = QVector<QStringList>;
using Marked = std::set<std::pair<int, int>>;  // (page, block), both 0-based

QString body(int page)
{
    return QStringLiteral("Der Text der Seite %1 ist ein Absatz mit Sätzen. Er endet hier.").arg(page);
}

// `count` pages, each made by `page` from its 1-based number.
Pages makePages(int count, const std::function<QStringList(int)>& page)
{
    Pages pages;
    for (int p = 1; p <= count; ++p)
        pages.append(page(p));
    return pages;
}

// Every page's block `block` (negative: counted from the page's end) on the pages `pages` picks.
Marked blockOn(const Pages& pages, int block, const std::function<bool(int)>& picks = {})
{
    Marked marked;
    for (int p = 0; p < pages.size(); ++p)
        if (!picks || picks(p + 1))
            marked.insert({p, block >= 0 ? block : static_cast<int>(pages[p].size()) + block});
    return marked;
}

Marked marksOf(const QVector<QVector<bool>>& marks)
{
    Marked marked;
    for (int p = 0; p < marks.size(); ++p)
        for (int b = 0; b < marks[p].size(); ++b)
            if (marks[p][b])
                marked.insert({p, b});
    return marked;
}

struct HeadCase {
    const char* name;
    Pages pages;
    Marked expected;
};

std::vector<HeadCase> headCases()
{
    std::vector<HeadCase> cases;
    {
        const Pages pages = makePages(5, [](int p) {
            return QStringList{QStringLiteral("Jahresbericht 2026 … Seite %1 von 5").arg(p), body(p)};
        });
        cases.push_back({"a head that changes only by its number", pages, blockOn(pages, 0)});
    }
    {
        const auto hasHead = [](int p) { return p % 4 != 0; };
        const Pages pages = makePages(12, [&](int p) {
            return hasHead(p) ? QStringList{QStringLiteral("Handbuch für Nutzer"), body(p)} : QStringList{body(p)};
        });
        cases.push_back({"a head on most but not all pages", pages, blockOn(pages, 0, hasHead)});
    }
    {
        const Pages pages = makePages(6, [](int p) {
            return p == 1 ? QStringList{QStringLiteral("Jahresbericht"), QStringLiteral("Der Vorstand berichtet"), body(p)}
                          : QStringList{QStringLiteral("Jahresbericht 2026"), body(p)};
        });
        cases.push_back({"a first page without the head", pages, blockOn(pages, 0, [](int p) { return p > 1; })});
    }
    {
        const Pages pages = makePages(4, [](int p) {
            return QStringList{QStringLiteral("Kapitel 3"), body(p), QStringLiteral("Firma Muster GmbH"),
                               QStringLiteral("- %1 -").arg(p)};
        });
        Marked marked = blockOn(pages, 0);
        marked.merge(blockOn(pages, -1));
        marked.merge(blockOn(pages, -2));
        cases.push_back({"a head at the top, a foot line and a page number at the foot", pages, marked});
    }
    cases.push_back({"a one-page document: nothing marked",
                     {{QStringLiteral("Jahresbericht 2026"), body(1), QStringLiteral("Seite 1")}},
                     {}});
    {
        const Pages pages = makePages(40, [](int p) {
            return p == 5 || p == 30 ? QStringList{QStringLiteral("Hinweis zur Barrierefreiheit"), body(p)}
                                     : QStringList{body(p)};
        });
        cases.push_back({"a real paragraph that repeats only twice in 40 pages", pages, {}});
    }
    {
        const Pages pages = makePages(6, [](int p) {
            return QStringList{body(p), QStringLiteral("Der letzte Absatz beendet die Seite %1.").arg(p)};
        });
        cases.push_back({"a sentence that repeats but for its number", pages, {}});
    }
    {
        const Pages pages = makePages(6, [](int p) {
            return QStringList{body(p), body(p + 100), QStringLiteral("Zwischentitel"), body(p + 200), body(p + 300)};
        });
        cases.push_back({"a repeated line in the middle of the pages", pages, {}});
    }
    {
        const Pages pages = makePages(2, [](int p) {
            return p == 1 ? QStringList{body(p)} : QStringList{body(p), QStringLiteral("2")};
        });
        cases.push_back({"a page number on its own page only", pages, {{1, 1}}});
    }
    {
        const Pages pages = makePages(3, [](int p) { return QStringList{body(p), QStringLiteral("17")}; });
        Marked marked = blockOn(pages, 1);
        cases.push_back({"the same number at every foot", pages, marked});
    }
    {
        Pages pages = makePages(3, [](int p) { return QStringList{body(p)}; });
        pages.insert(1, QStringList());  // a page without text keeps its place
        pages[2].append(QStringLiteral("Seite 3"));
        cases.push_back({"a page number after a page without text", pages, {{2, 1}}});
    }
    {
        const Pages pages = makePages(3, [](int p) { return QStringList{QStringLiteral("Folie %1").arg(p)}; });
        cases.push_back({"every block a head: nothing marked", pages, {}});
    }
    return cases;
}

TEST(RunningHeads, MarksTheLinesRepeatedAtTopOrFoot)
{
    for (const HeadCase& c : headCases()) {
        SCOPED_TRACE(c.name);
        const QVector<QVector<bool>> marks = FindRunningHeads(c.pages);
        ASSERT_EQ(marks.size(), c.pages.size());
        for (int p = 0; p < marks.size(); ++p)
            ASSERT_EQ(marks[p].size(), c.pages[p].size());
        EXPECT_EQ(marksOf(marks), c.expected);
    }
}

TEST(RunningHeads, PageNumbersAlone)
{
    const struct {
        const char* text;
        int number;
    } cases[] = {
        {"12", 12},       {"- 12 -", 12},         {"– 7 –", 7},     {"Seite 12", 12}, {"Seite 12 von 40", 12},
        {"seite 3/40", 3}, {"S. 4", 4},           {"12 / 40", 12},  {"Page 5 of 9", 5},
        {"12.", 0},       {"Seite zwölf", 0},     {"Kapitel 12", 0}, {"12 Äpfel", 0}, {"", 0},
        {"Seite 12 von 40 Seiten", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageNumberOf(QString::fromUtf8(c.text)), c.number) << c.text;
}

}  // namespace
