// Dressing of standard push buttons inside a dressed window.
#pragma once

#include <windows.h>

namespace velmor {

// A "Button" child of push style without a picture, under a dressed window.
bool WantsButton(HWND button);
bool IsButtonDressed(HWND button);
bool DressButton(HWND button);
void UndressButton(HWND button);
// Clears a dressed button's hover look when no leave tracking is armed for
// it: its leave notification would never come.
void DropStaleButtonHighlight(HWND button);

} // namespace velmor
