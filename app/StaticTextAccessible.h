// What assistive technology reads of a window that is text and nothing else
// (the hint label): static text, named by its window text, read-only, where
// the window lies.
#pragma once

#include <windows.h>

namespace StaticTextAccessible {

// The answer to the window's WM_GETOBJECT: a fresh accessible object for
// OBJID_CLIENT, handed over with LresultFromObject; 0 for anything else, or
// when no object can be made, so that the system answers instead.
LRESULT Answer(HWND window, WPARAM wParam, LPARAM lParam);

} // namespace StaticTextAccessible
