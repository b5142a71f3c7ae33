#include "ViewStyle.h"

#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Every pair a reader sees (text on its ground, the sentence, the word) stands out at
// more than 7:1; the word is the inverse of its surroundings, so it shows at a glance.
const std::array<ColorScheme, 4> kSchemes = {{
    {"black-on-white", "Schwarz auf Weiß.", QColor(0x00, 0x00, 0x00), QColor(0xFF, 0xFF, 0xFF),
     QColor(0x00, 0x00, 0x00), QColor(0xFF, 0xD7, 0x40), QColor(0xFF, 0xFF, 0xFF), QColor(0x00, 0x00, 0x8B)},
    {"white-on-black", "Weiß auf Schwarz.", QColor(0xFF, 0xFF, 0xFF), QColor(0x00, 0x00, 0x00),
     QColor(0xFF, 0xFF, 0xFF), QColor(0x20, 0x40, 0xA0), QColor(0x00, 0x00, 0x00), QColor(0xFF, 0xFF, 0x00)},
    {"yellow-on-black", "Gelb auf Schwarz.", QColor(0xFF, 0xFF, 0x00), QColor(0x00, 0x00, 0x00),
     QColor(0xFF, 0xFF, 0x00), QColor(0x20, 0x40, 0xA0), QColor(0x00, 0x00, 0x00), QColor(0xFF, 0xFF, 0xFF)},
    {"black-on-yellow", "Schwarz auf Gelb.", QColor(0x00, 0x00, 0x00), QColor(0xFF, 0xFF, 0x00),
     QColor(0x00, 0x00, 0x00), QColor(0x80, 0xE0, 0xFF), QColor(0xFF, 0xFF, 0x00), QColor(0x00, 0x00, 0x00)},
}};

// Print sizes in points: fine steps where a point matters, coarser ones above.
constexpr std::array<int, 17> kSizes = {12, 14, 16, 18, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72, 80, 88, 96};

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

}  // namespace

std::span<const ColorScheme> ColorSchemes() { return kSchemes; }

int ColorSchemeIndex(const QString& key)
{
    for (std::size_t i = 0; i < kSchemes.size(); ++i)
        if (key == QLatin1String(kSchemes[i].key))
            return static_cast<int>(i);
    return -1;
}

int NextColorScheme(int index)
{
    const int count = static_cast<int>(kSchemes.size());
    return index < 0 || index >= count - 1 ? 0 : index + 1;
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int ValidPointSize(int points) { return std::clamp(points, kMinPointSize, kMaxPointSize); }

int LargerPointSize(int points)
{
    const auto next = std::upper_bound(kSizes.begin(), kSizes.end(), points);
    return next == kSizes.end() ? kMaxPointSize : *next;
}

int SmallerPointSize(int points)
{
    const auto next = std::lower_bound(kSizes.begin(), kSizes.end(), points);
    return next == kSizes.begin() ? kMinPointSize : *(next - 1);
}

int DesktopColorScheme(const QPalette& desktop)
{
    const QColor text = desktop.color(QPalette::Active, QPalette::Text);
    const QColor base = desktop.color(QPalette::Active, QPalette::Base);
    const bool dark = luminance(base) < luminance(text);
    return dark && ContrastRatio(text, base) >= 7.0 ? ColorSchemeIndex(QStringLiteral("white-on-black")) : 0;
}
