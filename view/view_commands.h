// The reading view's commands: its print size (Ctrl+Shift+Plus/Minus, Ctrl with the wheel)
// and colours (Ctrl+K), kept in the settings and said in a few words. The log view and the
// panel around both take the view's colours.
#pragma once

class CommandHost;
class QWidget;
class ReadingView;

class ViewCommands {
public:
    ViewCommands(CommandHost& host, ReadingView& view, QWidget& log, QWidget& panel);

    // The print size and colours stored in the settings (the first start's when none are).
    void LoadSettings();
    void Larger() { ChangeSize(1); }
    void Smaller() { ChangeSize(-1); }
    // Steps up (positive) or down the print sizes, within the smallest and largest.
    void ChangeSize(int steps);
    void NextColors();

private:
    void ApplyColors(int scheme);

    CommandHost& host_;
    ReadingView& view_;
    QWidget& log_;
    QWidget& panel_;
    int scheme_ = 0;  // index into ColorSchemes()
};
