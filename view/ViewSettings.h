// The reading view's print size (View/Size, points) and colour scheme (View/Colors, the
// scheme's name) in the program's settings file.
#pragma once

class QPalette;

// The palette the desktop's platform theme gave the application: the program keeps it
// before it sets its own flat palette, so the first start can still follow it.
void KeepDesktopPalette();
// The kept palette; the application's palette when none was kept.
QPalette DesktopPalette();

struct ViewSettings {
    int pointSize = 0;
    int scheme = 0;  // index into ColorSchemes()
};

// What the settings file holds; a missing or damaged value gives the first start's choice:
// 28 points, and the scheme the desktop's palette asks for.
ViewSettings LoadViewSettings(const QPalette& desktop);
// True when the value has reached the file.
bool StoreViewSize(int pointSize);
bool StoreViewColors(int scheme);
