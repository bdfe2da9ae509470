// A transparent text label: draws only its text over whatever lies beneath it.
#pragma once

#include <windows.h>

namespace TransLabel {

struct Settings {
    LOGFONTW font;
    COLORREF textColor;
    UINT drawFlags; // DrawText format
};

// Creates the label as a child of parent; 0 on failure. The settings are copied.
HWND Create(HWND parent, int id, int x, int y, int width, int height, const wchar_t* text,
            const Settings& settings);

// Draws the label's text in font from now on (its height, for one, follows
// the window's DPI). Does nothing to a window that is not a label.
void SetFont(HWND label, const LOGFONTW& font);
// The font the label draws its text in; false for a window that is not a label.
bool GetFont(HWND label, LOGFONTW* font);

// A label takes WM_SETFONT as other controls do; the font it is given (not
// owned) is drawn with only when its settings' font cannot be made.

// The class name under which labels are registered.
extern const wchar_t kClassName[];

} // namespace TransLabel
