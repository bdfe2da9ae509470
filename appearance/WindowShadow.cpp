// The shadow window itself: class, creation, placement, repaint and the
// host's subclass procedure.
#include "appearance/WindowShadow.h"

#include <new>

#include "appearance/ShadowLook.h"
#include "appearance/ShadowPainting.h"
#include "common/Dpi.h"
#include "common/Owner.h"
#include "common/WindowClass.h"

namespace {

using WindowShadow::kClassName;
using WindowShadow::kProcProperty;
using WindowShadow::kShadowProperty;

HWND ShadowOf(HWND host) { return static_cast<HWND>(GetPropA(host, kShadowProperty)); }

WNDPROC SavedProcOf(HWND host) { return reinterpret_cast<WNDPROC>(GetPropA(host, kProcProperty)); }

void SetDpi(HWND shadow, uint32_t dpi)
{
    SetPropA(shadow, kShadowDpiProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(dpi)));
}

// Shows, hides and places the shadow. A shadow that was already shown at the
// same size keeps its picture when only its position changes: the pixels
// would be identical, and rebuilding them costs far more than the move.
void Place(HWND host, std::optional<bool> visible, bool repaintAlways)
{
    HWND shadow = ShadowOf(host);
    if (!shadow)
        return;
    const bool shown = visible.value_or(IsWindowVisible(host) != FALSE);
    if (!shown || IsZoomed(host) || IsIconic(host)) {
        ShowWindow(shadow, SW_HIDE);
        return;
    }
    const bool wasShown = IsWindowVisible(shadow) != FALSE;

    RECT rect{};
    GetWindowRect(host, &rect);
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    if (width == 0 || height == 0) {
        if (!wasShown)
            ShowWindow(shadow, SW_SHOWNA);
        return;
    }
    const ShadowLook look = ReadShadowLook(shadow);
    const int32_t s = ShadowDepth(look.size, look.dpi);
    const int32_t grownWidth = width + 2 * s;
    const int32_t grownHeight = height + 2 * s;
    RECT before{};
    GetWindowRect(shadow, &before);
    const bool sameSize =
        before.right - before.left == grownWidth && before.bottom - before.top == grownHeight;
    // A host shown, moved or sized raises several messages for one change;
    // each SetWindowPos costs about a millisecond even when nothing moves.
    // A shadow coming up is shown where it belongs in the same call.
    if (!wasShown || !sameSize || before.left != rect.left - s || before.top != rect.top - s)
        SetWindowPos(shadow, nullptr, rect.left - s, rect.top - s, grownWidth, grownHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE | (wasShown ? 0 : SWP_SHOWWINDOW));
    if (repaintAlways || !wasShown || !sameSize)
        WindowShadow::Repaint(host, grownWidth, grownHeight);
}

} // namespace

namespace WindowShadow {

bool Attach(HWND host, COLORREF color, std::optional<int32_t> size)
{
    if (!IsWindow(host))
        return false;

    if (size && *size < 1) {
        HWND shadow = ShadowOf(host);
        // Its own properties go with it (WM_NCDESTROY).
        if (IsWindow(shadow))
            DestroyWindow(shadow);
        RemovePropA(host, kShadowProperty);
        // Under a subclass installed after ours, ours stays in the chain
        // (still passing everything on to the saved procedure): putting the
        // saved one back would cut the later subclass off.
        WNDPROC saved = SavedProcOf(host);
        if (saved && GetWindowLongPtrW(host, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&HostProc)) {
            SetWindowLongPtrW(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved));
            RemovePropA(host, kProcProperty);
        }
        return false;
    }
    // Deeper shadows only make larger windows with nothing to show, and the
    // grown rectangle must stay far from overflow.
    if (size && *size > kMaxShadowSize)
        return false;

    HWND shadow = EnsureShadowWindow(host);
    if (!shadow)
        return false;
    SetPropA(shadow, kShadowColorProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(color)));
    SetPropA(shadow, kShadowSizeProperty, reinterpret_cast<HANDLE>(static_cast<intptr_t>(size.value_or(5))));
    // Colour or size may have changed: always a fresh picture.
    Place(host, std::nullopt, true);

    if (!SavedProcOf(host)) {
        LONG_PTR previous = SetWindowLongPtrW(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc));
        SetPropA(host, kProcProperty, reinterpret_cast<HANDLE>(previous));
    }
    return true;
}

HWND EnsureShadowWindow(HWND host)
{
    HWND shadow = ShadowOf(host);
    if (IsWindow(shadow))
        return shadow;
    if (!RegisterShadowClass(kClassName))
        return nullptr;
    // Made hidden: the first placing shows it, at its size, when the host is
    // shown. Made visible here and hidden again at once, as for a host not
    // yet shown, it cost some 15 ms of a program's start.
    shadow = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE, kClassName, L"",
                             WS_POPUP | WS_DISABLED, 0, 0, 0, 0, host, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
    if (!shadow)
        return nullptr;
    SetDpi(shadow, WindowDpi(host));
    SetPropA(host, kShadowProperty, shadow);
    return shadow;
}

bool RegisterShadowClass(const wchar_t* className)
{
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    info.lpfnWndProc = &ShadowProc;
    info.hInstance = GetModuleHandleW(nullptr);
    info.lpszClassName = className;
    return EnsureWindowClass(info);
}

void Reposition(HWND host, std::optional<bool> visible) { Place(host, visible, false); }

void Repaint(HWND host, int32_t width, int32_t height)
{
    HWND shadow = ShadowOf(host);
    if (!shadow)
        return;
    if (width == 0 || height == 0) {
        RECT rect{};
        GetWindowRect(shadow, &rect);
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
        if (width == 0 || height == 0)
            return;
    }
    if (width < 0 || height < 0)
        return;

    ShadowBitmap* kept = KeptBitmapOf(shadow);
    if (!kept) {
        // Only a live shadow window of ours gets one: the property might name
        // a window that has gone.
        wchar_t className[sizeof(kClassName) / sizeof(kClassName[0]) + 1] = {};
        GetClassNameW(shadow, className, sizeof(className) / sizeof(className[0]));
        if (lstrcmpW(className, kClassName) != 0 ||
            GetWindowThreadProcessId(shadow, nullptr) != GetCurrentThreadId())
            return;
        kept = new (std::nothrow) ShadowBitmap;
        if (!kept)
            return;
        SetWindowLongPtrW(shadow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(kept));
        if (KeptBitmapOf(shadow) != kept) {
            delete kept;
            return;
        }
    }
    const ShadowLook look = ReadShadowLook(shadow);
    if (!kept->Paint(width, height, look.color, look.size, look.dpi))
        return;

    WindowDc windowDc(shadow);
    SIZE extent{width, height};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(shadow, windowDc.get(), nullptr, &extent, kept->Dc(), &source, 0, &blend, ULW_ALPHA);
}

ShadowBitmap* KeptBitmapOf(HWND shadow)
{
    return reinterpret_cast<ShadowBitmap*>(GetWindowLongPtrW(shadow, GWLP_USERDATA));
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Before the host moves to the rectangle that comes with it: the shadow
    // follows that move at the new depth already.
    HWND shadow = message == WM_DPICHANGED ? ShadowOf(window) : nullptr;
    if (shadow && LOWORD(wParam) > 0)
        SetDpi(shadow, ClampDpi(LOWORD(wParam)));
    const LRESULT result = CallHostProc(window, message, wParam, lParam);
    switch (message) {
    case WM_MOVE:
    case WM_SIZE:
        Reposition(window, std::nullopt);
        break;
    case WM_SHOWWINDOW:
        Reposition(window, wParam != 0);
        break;
    case WM_DPICHANGED:
        // Deeper or shallower, even where the host kept its size.
        if (shadow)
            Place(window, std::nullopt, true);
        break;
    case WM_NCDESTROY:
        // The last message the host gets: what we put on it goes with it.
        RemovePropA(window, kShadowProperty);
        RemovePropA(window, kProcProperty);
        break;
    case WM_WINDOWPOSCHANGED:
        // SetWindowPos with SWP_SHOWWINDOW or SWP_HIDEWINDOW changes the
        // host's visibility without any WM_SHOWWINDOW.
        if (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))
            Reposition(window, std::nullopt);
        break;
    default:
        break;
    }
    return result;
}

LRESULT CallHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (WNDPROC saved = SavedProcOf(window))
        return CallWindowProcW(saved, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ShadowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCDESTROY) {
        delete KeptBitmapOf(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        RemovePropA(window, kShadowColorProperty);
        RemovePropA(window, kShadowSizeProperty);
        RemovePropA(window, kShadowDpiProperty);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace WindowShadow
