// Dressing of a top-level window: caption bar, frame and client background.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace velmor {

// A window the library dresses: top-level, with a caption, not a dialog box.
bool WantsFrame(HWND window);
bool IsFrameDressed(HWND window);
// The DPI a top-level window is dressed for, its buttons with it: the
// system's for it when it was dressed, then the one each WM_DPICHANGED brings.
uint32_t FrameDpi(HWND window);
// Subclasses the window; false when already dressed or out of memory.
bool DressFrame(HWND window);
// Gives the window its own procedure back when nobody subclassed it after us.
void UndressFrame(HWND window);

} // namespace velmor
