// A transparent text label: draws only its text over whatever lies beneath it.
#pragma once

#include <windows.h>

namespace TransLabel {

struct Settings {
    LOGFONTA font;
    COLORREF textColor;
    UINT drawFlags; // DrawText format
};

// Creates the label as a child of parent; 0 on failure. The settings are copied.
HWND Create(HWND parent, int id, int x, int y, int width, int height, const char* text,
            const Settings& settings);

// The class name under which labels are registered.
extern const char kClassName[];

} // namespace TransLabel
