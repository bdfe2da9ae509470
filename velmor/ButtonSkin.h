// Dressing of standard push buttons inside a dressed window.
#pragma once

#include <windows.h>

namespace velmor {

// A "Button" child of push style without a picture, under a dressed window.
bool WantsButton(HWND button);
bool IsButtonDressed(HWND button);
bool DressButton(HWND button);
void UndressButton(HWND button);

} // namespace velmor
