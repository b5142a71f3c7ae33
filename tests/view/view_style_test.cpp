// Colour schemes, print sizes and the first start's choice, without a window.
#include "ViewSettings.h"
#include "ViewStyle.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPalette>
#include <QSettings>

TEST(ViewStyle, EveryPairAReaderSeesStandsOutAtMoreThanSevenToOne)
{
    ASSERT_EQ(ColorSchemes().size(), 4u);
    for (const ColorScheme& s : ColorSchemes()) {
        SCOPED_TRACE(s.key);
        EXPECT_GT(ContrastRatio(s.text, s.base), 7.0);
        EXPECT_GT(ContrastRatio(s.sentenceText, s.sentenceBase), 7.0);
        EXPECT_GT(ContrastRatio(s.wordText, s.wordBase), 7.0);
        // The highlight must show on the page at all.
        EXPECT_NE(s.sentenceBase, s.base);
        EXPECT_NE(s.wordBase, s.sentenceBase);
    }
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 0.01);
}

TEST(ViewStyle, CtrlKCyclesTheFourSchemesInOrder)
{
    const char* const spoken[] = {"Schwarz auf Weiß.", "Weiß auf Schwarz.", "Gelb auf Schwarz.", "Schwarz auf Gelb."};
    int scheme = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(ColorSchemes()[static_cast<std::size_t>(scheme)].spoken, spoken[i % 4]);
        EXPECT_EQ(ColorSchemeIndex(QString::fromLatin1(ColorSchemes()[static_cast<std::size_t>(scheme)].key)), scheme);
        scheme = NextColorScheme(scheme);
    }
    EXPECT_EQ(ColorSchemeIndex(QStringLiteral("pink-on-green")), -1);
}

TEST(ViewStyle, SizeStepsStopAtTheLimits)
{
    struct Row {
        int from, larger, smaller;
    } const rows[] = {
        {28, 32, 24}, {12, 14, 12}, {96, 96, 88}, {88, 96, 80},
        {30, 32, 28},   // a size between steps (an edited file) goes to the neighbouring steps
        {5, 12, 12}, {200, 96, 96},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.from);
        EXPECT_EQ(LargerPointSize(r.from), r.larger);
        EXPECT_EQ(SmallerPointSize(r.from), r.smaller);
    }
    // From the smallest to the largest in steps, never the same twice.
    int size = kMinPointSize;
    int steps = 0;
    while (size < kMaxPointSize && steps < 100) {
        const int next = LargerPointSize(size);
        ASSERT_GT(next, size);
        size = next;
        ++steps;
    }
    EXPECT_EQ(size, kMaxPointSize);
    EXPECT_GE(steps, 8);
}

TEST(ViewStyle, FirstStartFollowsADarkHighContrastDesktop)
{
    struct Row {
        const char* what;
        QColor text, base;
        const char* scheme;
    } const rows[] = {
        {"light desktop", QColor(0x20, 0x20, 0x20), QColor(0xFF, 0xFF, 0xFF), "black-on-white"},
        {"high contrast, dark", QColor(0xFF, 0xFF, 0xFF), QColor(0x00, 0x00, 0x00), "white-on-black"},
        {"high contrast, light", QColor(0x00, 0x00, 0x00), QColor(0xFF, 0xFF, 0xFF), "black-on-white"},
        {"dark but dim", QColor(0x90, 0x90, 0x90), QColor(0x30, 0x30, 0x30), "black-on-white"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QPalette palette;
        palette.setColor(QPalette::Text, r.text);
        palette.setColor(QPalette::Base, r.base);
        EXPECT_EQ(DesktopColorScheme(palette), ColorSchemeIndex(QString::fromLatin1(r.scheme)));
    }
}

TEST(ViewSettingsStore, KeptValuesComeBackAndDamagedOnesGiveTheFirstStart)
{
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox").fileName();
    QFile::remove(file);
    QPalette dark;
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Base, Qt::black);

    ViewSettings first = LoadViewSettings(QPalette());
    EXPECT_EQ(first.pointSize, 28);
    EXPECT_EQ(first.scheme, 0);
    EXPECT_EQ(LoadViewSettings(dark).scheme, 1);

    ASSERT_TRUE(StoreViewSize(56));
    ASSERT_TRUE(StoreViewColors(2));
    const ViewSettings kept = LoadViewSettings(dark);
    EXPECT_EQ(kept.pointSize, 56);
    EXPECT_EQ(kept.scheme, 2);
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox");
        EXPECT_EQ(settings.value("View/Size").toInt(), 56);
        EXPECT_EQ(settings.value("View/Colors").toString(), "yellow-on-black");
        settings.setValue("View/Size", "groß");
        settings.setValue("View/Colors", "lila");
    }
    const ViewSettings damaged = LoadViewSettings(QPalette());
    EXPECT_EQ(damaged.pointSize, 28);
    EXPECT_EQ(damaged.scheme, 0);
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Velbrook", "Pagevox");
        settings.setValue("View/Size", 500);
    }
    EXPECT_EQ(LoadViewSettings(QPalette()).pointSize, 96);
    QFile::remove(file);
}
