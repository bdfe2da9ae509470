// The drop shadow of a top-level window: a layered, click-through popup owned
// by the host that follows it around. What the shadow is and which window it
// follows live in window properties, which other programs see too; the
// shadow window keeps its picture and copies of what those properties said
// on itself, for the host's every message to use without reading them again.
// The size is the shadow's depth at 96 DPI: at the host's DPI (the system's
// for it, then each WM_DPICHANGED's) it is that scaled by dpi / 96.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

class ShadowBitmap;

namespace WindowShadow {

// The names other processes see: the shadow window's class, and the host's
// properties that name its shadow window and keep its own window procedure.
constexpr wchar_t kClassName[] = L"Rezev.Shadow";
constexpr char kShadowProperty[] = "Rezev.WndShadow";
constexpr char kProcProperty[] = "Rezev.WndShadow.Proc";

// A size under 1 removes the shadow (and returns false); no size means 5; a
// size over kMaxShadowSize is refused (false, nothing changed).
bool Attach(HWND host, COLORREF color, std::optional<int32_t> size);

HWND EnsureShadowWindow(HWND host);
bool RegisterShadowClass(const wchar_t* className);
// Without visibility, the host's own visibility decides.
void Reposition(HWND host, std::optional<bool> visible);
// A zero width or height means the shadow window's current size.
void Repaint(HWND host, int32_t width, int32_t height);

// The picture kept on the shadow window between repaints, made by the first
// repaint and freed with the window; null before that.
ShadowBitmap* KeptBitmapOf(HWND shadow);

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ShadowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace WindowShadow
