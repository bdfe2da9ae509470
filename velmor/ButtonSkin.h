// Dressing of standard push buttons inside a dressed window.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace velmor {

// A "Button" child of push style without a picture.
bool WantsButton(HWND button);
bool IsButtonDressed(HWND button);
// dpi: the DPI of the dressed window the button stands in, which its lengths
// and font are scaled to; SetButtonDpi follows that window's changes.
bool DressButton(HWND button, uint32_t dpi);
void SetButtonDpi(HWND button, uint32_t dpi);
void UndressButton(HWND button);

} // namespace velmor
