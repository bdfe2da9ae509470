// Display scale: the DPI of the system, of monitors and of windows, and the
// system's sizes at a DPI. The per-monitor functions of newer Windows are
// looked up at run time and never imported, so that the program still starts
// on Windows 7; where one is missing, the system DPI serves.
#pragma once

#include <windows.h>

#include "common/Owner.h"

// Every length of the program is given for this DPI (100 % scale).
constexpr UINT kDefaultDpi = 96;

// The scales Windows has run from 100 % to 500 %.
constexpr UINT kMinDpi = kDefaultDpi;
constexpr UINT kMaxDpi = 480;

// A DPI that a message brings (WM_DPICHANGED), which any program can send,
// taken as the nearest scale Windows has: the lengths, fonts, icons and
// bitmaps made for it stay of sizes that make sense.
inline UINT ClampDpi(UINT dpi) { return dpi < kMinDpi ? kMinDpi : dpi > kMaxDpi ? kMaxDpi : dpi; }

namespace dpi_detail {

// A function of user32 by name; null where this Windows lacks it.
template <typename Function> Function UserFunction(const char* name)
{
    HMODULE user = GetModuleHandleA("user32.dll");
    return user ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user, name))) : nullptr;
}

} // namespace dpi_detail

// A length given for 96 DPI at dpi, rounded as Windows rounds (MulDiv); a
// dpi of 0, not known, leaves it as it is.
inline int ScaleForDpi(int value, UINT dpi)
{
    return dpi == 0 ? value : MulDiv(value, static_cast<int>(dpi), kDefaultDpi);
}

// The DPI the system's own fonts and metrics are made for (LOGPIXELSX of the screen).
inline UINT SystemDpi()
{
    WindowDc screen(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

// The per-monitor functions, by type. Each lookup below also comes in a form
// that is handed the function, null standing for a Windows that lacks it.
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// The DPI window is shown at (GetDpiForWindow), else the system DPI.
inline UINT WindowDpi(HWND window, GetDpiForWindowFunction get)
{
    if (get) {
        const UINT dpi = get(window);
        if (dpi > 0)
            return dpi;
    }
    return SystemDpi();
}

inline UINT WindowDpi(HWND window)
{
    return WindowDpi(window, dpi_detail::UserFunction<GetDpiForWindowFunction>("GetDpiForWindow"));
}

// GetSystemMetrics at dpi: GetSystemMetricsForDpi, else the system's value
// scaled from the system DPI.
inline int SystemMetricForDpi(int index, UINT dpi, GetSystemMetricsForDpiFunction get)
{
    if (get)
        return get(index, dpi);
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
}

inline int SystemMetricForDpi(int index, UINT dpi)
{
    return SystemMetricForDpi(
        index, dpi, dpi_detail::UserFunction<GetSystemMetricsForDpiFunction>("GetSystemMetricsForDpi"));
}

// How far a window's frame and caption reach beyond its client area at dpi,
// as positive lengths per side: AdjustWindowRectExForDpi, else the system's
// frame scaled from the system DPI.
inline RECT FrameInsetsForDpi(DWORD style, DWORD exStyle, UINT dpi, AdjustWindowRectExForDpiFunction adjust)
{
    RECT rect = {0, 0, 0, 0};
    if (adjust) {
        adjust(&rect, style, FALSE, exStyle, dpi);
        return RECT{-rect.left, -rect.top, rect.right, rect.bottom};
    }
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    const int systemDpi = static_cast<int>(SystemDpi());
    const int to = static_cast<int>(dpi);
    return RECT{MulDiv(-rect.left, to, systemDpi), MulDiv(-rect.top, to, systemDpi),
                MulDiv(rect.right, to, systemDpi), MulDiv(rect.bottom, to, systemDpi)};
}

inline RECT FrameInsetsForDpi(DWORD style, DWORD exStyle, UINT dpi)
{
    return FrameInsetsForDpi(
        style, exStyle, dpi,
        dpi_detail::UserFunction<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi"));
}

// Asks the system to scale window's frame and caption with its DPI, which a
// per-monitor (v1) window of Windows 10 1607 must do in WM_NCCREATE; later
// versions do it for per-monitor v2 windows by themselves, earlier ones cannot.
inline void EnableNonClientDpiScalingWherePresent(HWND window)
{
    using EnableFunction = BOOL(WINAPI*)(HWND);
    if (auto enable = dpi_detail::UserFunction<EnableFunction>("EnableNonClientDpiScaling"))
        enable(window);
}
