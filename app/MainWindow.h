// The program's only window: a line of hint text and the three command buttons.
#pragma once

#include <windows.h>

namespace MainWindow {

constexpr wchar_t kClassName[] = L"WTWindow";
// The outer size at 96 DPI; at another DPI the window, and everything in it,
// is this scaled by dpi / 96.
constexpr int kWidth = 300;
constexpr int kHeight = 115;

enum ControlId {
    kHintLabelId = 100,
    kStartScannerButtonId = 101,
    kCreateShortcutButtonId = 102,
    kHomePageButtonId = 103,
};

// Runs once the window and its controls exist, before the window is first
// shown; it may end the process or destroy the window.
using CreatedHandler = void (*)(HWND window);

// Runs whenever the user's app mode (light or dark), high contrast or the
// system's colours change while the window lives.
using LookChangedHandler = void (*)(HWND window);

// The window's outer size at dpi.
SIZE OuterSizeForDpi(UINT dpi);

// Creates the window and its controls, raises onCreated, then shows the
// window if it still exists. Returns the window (which onCreated may have
// destroyed), or 0 when it could not be made. The window is laid out for the
// DPI of the monitor it is on, and again whenever that changes (WM_DPICHANGED).
HWND Create(CreatedHandler onCreated, LookChangedHandler onLookChanged = nullptr);

// The main window's keys (Esc, Tab, Shift+Tab); true when msg was consumed.
bool TranslateKeys(const MSG& msg);

// Keeps the control of the main window that has the focus now, to give it
// the focus back when the window is activated again, however it lost it
// (deactivated, minimised, hidden). The message loop calls it after each message.
void NoteFocus();

} // namespace MainWindow
