// How the reading view looks: its colour schemes, its print sizes, and the choice made at
// the first start from what the desktop reports.
#pragma once

#include <QColor>
#include <QString>

#include <span>

class QPalette;

struct ColorScheme {
    const char* key;      // its name in the settings file
    const char* spoken;   // what the user hears when it is chosen
    QColor text;
    QColor base;
    QColor sentenceText;  // the sentence being heard
    QColor sentenceBase;
    QColor wordText;      // the word being heard, within it
    QColor wordBase;
};

// The four schemes in the order Ctrl+K cycles them; the first is the default.
std::span<const ColorScheme> ColorSchemes();
// The scheme stored under this name, or -1.
int ColorSchemeIndex(const QString& key);
// The scheme after this one, wrapping around.
int NextColorScheme(int index);

// WCAG contrast ratio of two colours: 1 (none) to 21 (black and white).
double ContrastRatio(const QColor& a, const QColor& b);

inline constexpr int kMinPointSize = 12;
inline constexpr int kMaxPointSize = 96;
inline constexpr int kDefaultPointSize = 28;

// Any size brought into 12..96.
int ValidPointSize(int points);
// The next step up or down from any size; at the limits the size itself.
int LargerPointSize(int points);
int SmallerPointSize(int points);

// The scheme for the first start. Qt 6.4 has no high-contrast or colour-scheme setting
// (QStyleHints::colorScheme came with 6.5); what the desktop's platform theme does report
// is its palette, which a high-contrast theme fills with its own colours. A dark palette
// whose text stands out at 7:1 or more asks for white on black; anything else gets black
// on white.
int DesktopColorScheme(const QPalette& desktop);
