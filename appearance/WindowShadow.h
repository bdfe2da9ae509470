// The drop shadow of a top-level window: a layered, click-through popup owned
// by the host that follows it around. All state lives in window properties.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace WindowShadow {

// A size under 1 removes the shadow (and returns false); no size means 5.
bool Attach(HWND host, COLORREF color, std::optional<int32_t> size);

HWND EnsureShadowWindow(HWND host);
bool RegisterShadowClass(const char* className);
// Without visibility, the host's own visibility decides.
void Reposition(HWND host, std::optional<bool> visible);
// A zero width or height means the shadow window's current size.
void Repaint(HWND host, int32_t width, int32_t height);

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ShadowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace WindowShadow
