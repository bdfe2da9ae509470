// The display scale lookups on a Windows without the per-monitor functions
// (Windows 7 and 8.0), handed a null function: what they give there must be
// what the per-monitor functions give where the system DPI is the window's.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>

#include "common/Dpi.h"

namespace {

template <typename Function> Function UserFunction(const char* name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

const UINT kDpis[] = {96, 120, 144, 192};

} // namespace

TEST_CASE("the system DPI is the one this run was set up for")
{
    // Unset, the usual prefix at 96 DPI.
    const char* expected = std::getenv("TAMVORIL_TEST_DPI");
    CHECK(SystemDpi() == UINT(expected ? std::atoi(expected) : 96));
}

TEST_CASE("without GetDpiForWindow a window is at the system DPI")
{
    HWND window =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(window != nullptr);
    const auto get = UserFunction<GetDpiForWindowFunction>("GetDpiForWindow");
    REQUIRE(reinterpret_cast<void*>(get) != nullptr);
    CHECK(WindowDpi(window, nullptr) == SystemDpi());
    CHECK(WindowDpi(window, nullptr) == get(window));
    DestroyWindow(window);
}

TEST_CASE(
    "without GetSystemMetricsForDpi the system's sizes are scaled from the system DPI as Windows scales them")
{
    const auto get = UserFunction<GetSystemMetricsForDpiFunction>("GetSystemMetricsForDpi");
    REQUIRE(reinterpret_cast<void*>(get) != nullptr);
    const int metrics[] = {SM_CXICON, SM_CYICON, SM_CXSMICON, SM_CYSMICON};
    for (UINT dpi : kDpis) {
        for (int metric : metrics) {
            CAPTURE(dpi);
            CAPTURE(metric);
            CHECK(SystemMetricForDpi(metric, dpi, nullptr) == get(metric, dpi));
        }
    }
}

// Without the per-monitor functions every window is at the system DPI, the
// only scale the older path is asked for. Windows scales a frame part by
// part (a 3-pixel frame at 96 DPI is 3, not 4, at 120), so at another scale
// the older path is only near.
TEST_CASE("without AdjustWindowRectExForDpi a frame at the system DPI is the system's")
{
    const auto adjust = UserFunction<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
    REQUIRE(reinterpret_cast<void*>(adjust) != nullptr);
    const DWORD styles[] = {WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                            WS_OVERLAPPEDWINDOW, WS_POPUP | WS_BORDER};
    const DWORD exStyles[] = {0, WS_EX_TOOLWINDOW};
    for (DWORD style : styles) {
        for (DWORD exStyle : exStyles) {
            CAPTURE(style);
            CAPTURE(exStyle);
            const RECT fallback = FrameInsetsForDpi(style, exStyle, SystemDpi(), nullptr);
            const RECT system = FrameInsetsForDpi(style, exStyle, SystemDpi(), adjust);
            CHECK(fallback.left == system.left);
            CHECK(fallback.top == system.top);
            CHECK(fallback.right == system.right);
            CHECK(fallback.bottom == system.bottom);
            if ((style & WS_CAPTION) == WS_CAPTION)
                CHECK(fallback.top > fallback.bottom); // the caption is on top
        }
    }
}
