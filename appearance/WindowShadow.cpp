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

// What a shadow window keeps between its host's messages, on itself
// (GWLP_USERDATA): its picture, and copies of the host's saved procedure and
// of the look it was last placed by. The properties stay what the shadow is;
// the copies spare each of the host's messages a round of property reads,
// each a trip to the window server under Wine.
struct KeptState {
    explicit KeptState(HWND owner) : host(owner) {}
    HWND host;
    // As the host's kProcProperty held it when the shadow was attached.
    WNDPROC hostProc = nullptr;
    bool placed = false;
    ShadowLook look{};
    ShadowBitmap picture;
};

HWND ShadowOf(HWND host) { return static_cast<HWND>(GetPropA(host, kShadowProperty)); }

WNDPROC SavedProcOf(HWND host) { return reinterpret_cast<WNDPROC>(GetPropA(host, kProcProperty)); }

void SetDpi(HWND shadow, uint32_t dpi)
{
    SetPropA(shadow, kShadowDpiProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(dpi)));
}

// True for a live shadow window of this thread: only such a window's
// GWLP_USERDATA is a KeptState, whatever window a property names.
bool IsOurShadow(HWND shadow)
{
    if (!shadow || GetWindowThreadProcessId(shadow, nullptr) != GetCurrentThreadId())
        return false;
    wchar_t className[sizeof(kClassName) / sizeof(kClassName[0]) + 1] = {};
    GetClassNameW(shadow, className, sizeof(className) / sizeof(className[0]));
    return lstrcmpW(className, kClassName) == 0;
}

KeptState* KeptStateOf(HWND shadow)
{
    return IsOurShadow(shadow) ? reinterpret_cast<KeptState*>(GetWindowLongPtrW(shadow, GWLP_USERDATA))
                               : nullptr;
}

// The state shadow keeps for host; null when it is not host's shadow of ours.
KeptState* StateOf(HWND host, HWND shadow)
{
    KeptState* state = KeptStateOf(shadow);
    return state && state->host == host ? state : nullptr;
}

// The same, made on first use.
KeptState* EnsureState(HWND host, HWND shadow)
{
    if (!IsOurShadow(shadow))
        return nullptr;
    if (GetWindowLongPtrW(shadow, GWLP_USERDATA) == 0) {
        auto* made = new (std::nothrow) KeptState(host);
        if (!made)
            return nullptr;
        SetWindowLongPtrW(shadow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
        if (reinterpret_cast<KeptState*>(GetWindowLongPtrW(shadow, GWLP_USERDATA)) != made) {
            delete made;
            return nullptr;
        }
    }
    return StateOf(host, shadow);
}

// Passes a message on to the host's saved procedure: the copy state keeps,
// or, without one, the property.
LRESULT Forward(HWND host, const KeptState* state, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC saved = state && state->hostProc ? state->hostProc : SavedProcOf(host);
    if (saved)
        return CallWindowProcW(saved, host, message, wParam, lParam);
    return DefWindowProcW(host, message, wParam, lParam);
}

// Paints the shadow's picture of width x height for look and hands it to
// the layered window.
void PaintAndShow(HWND host, HWND shadow, const ShadowLook& look, int32_t width, int32_t height)
{
    KeptState* state = EnsureState(host, shadow);
    if (!state || !state->picture.Paint(width, height, look.color, look.size, look.dpi))
        return;
    WindowDc windowDc(shadow);
    SIZE extent{width, height};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(shadow, windowDc.get(), nullptr, &extent, state->picture.Dc(), &source, 0, &blend,
                        ULW_ALPHA);
}

// Shows, hides and places the shadow. A shadow that was already shown at the
// same size keeps its picture when only its position changes: the pixels
// would be identical, and rebuilding them costs far more than the move.
void Place(HWND host, HWND shadow, KeptState* state, std::optional<bool> visible, bool repaintAlways)
{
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
    RECT before{};
    GetWindowRect(shadow, &before);
    const auto fits = [&](const ShadowLook& look) {
        const int32_t s = ShadowDepth(look.size, look.dpi);
        return before.right - before.left == width + 2 * s && before.bottom - before.top == height + 2 * s;
    };
    // A shadow shown at the size its last look gives the host's keeps that
    // look: the host only moved. Anything else reads the properties again.
    const bool moveOnly = state && state->placed && wasShown && !repaintAlways && fits(state->look);
    const ShadowLook look = moveOnly ? state->look : ReadShadowLook(shadow);
    if (state) {
        state->look = look;
        state->placed = true;
    }
    const int32_t s = ShadowDepth(look.size, look.dpi);
    const int32_t grownWidth = width + 2 * s;
    const int32_t grownHeight = height + 2 * s;
    const bool sameSize = fits(look);
    // A host shown, moved or sized raises several messages for one change;
    // each SetWindowPos costs about a millisecond even when nothing moves.
    // A shadow coming up is shown where it belongs in the same call.
    if (!wasShown || !sameSize || before.left != rect.left - s || before.top != rect.top - s)
        SetWindowPos(shadow, nullptr, rect.left - s, rect.top - s, grownWidth, grownHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE | (wasShown ? 0 : SWP_SHOWWINDOW));
    if (repaintAlways || !wasShown || !sameSize)
        PaintAndShow(host, shadow, look, grownWidth, grownHeight);
}

void Place(HWND host, std::optional<bool> visible, bool repaintAlways)
{
    HWND shadow = ShadowOf(host);
    Place(host, shadow, StateOf(host, shadow), visible, repaintAlways);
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
    Place(host, shadow, StateOf(host, shadow), std::nullopt, true);

    if (!SavedProcOf(host)) {
        LONG_PTR previous = SetWindowLongPtrW(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc));
        SetPropA(host, kProcProperty, reinterpret_cast<HANDLE>(previous));
    }
    if (KeptState* state = EnsureState(host, shadow))
        state->hostProc = SavedProcOf(host);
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
    PaintAndShow(host, shadow, ReadShadowLook(shadow), width, height);
}

ShadowBitmap* KeptBitmapOf(HWND shadow)
{
    KeptState* state = KeptStateOf(shadow);
    return state && state->picture.Dc() ? &state->picture : nullptr;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND shadow = ShadowOf(window);
    KeptState* state = StateOf(window, shadow);
    // Before the host moves to the rectangle that comes with it: the shadow
    // follows that move at the new depth already.
    if (message == WM_DPICHANGED && shadow && LOWORD(wParam) > 0)
        SetDpi(shadow, ClampDpi(LOWORD(wParam)));
    const LRESULT result = Forward(window, state, message, wParam, lParam);
    const auto reposition = [&](std::optional<bool> visible, bool repaintAlways) {
        // The message's own handling may have ended the shadow or made one.
        if (!shadow || !IsWindow(shadow)) {
            shadow = ShadowOf(window);
            state = StateOf(window, shadow);
        }
        Place(window, shadow, state, visible, repaintAlways);
    };
    switch (message) {
    case WM_MOVE:
    case WM_SIZE:
        reposition(std::nullopt, false);
        break;
    case WM_SHOWWINDOW:
        reposition(wParam != 0, false);
        break;
    case WM_DPICHANGED:
        // Deeper or shallower, even where the host kept its size.
        if (shadow)
            reposition(std::nullopt, true);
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
            reposition(std::nullopt, false);
        break;
    default:
        break;
    }
    return result;
}

LRESULT CallHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Forward(window, StateOf(window, ShadowOf(window)), message, wParam, lParam);
}

LRESULT CALLBACK ShadowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCDESTROY) {
        delete reinterpret_cast<KeptState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        RemovePropA(window, kShadowColorProperty);
        RemovePropA(window, kShadowSizeProperty);
        RemovePropA(window, kShadowDpiProperty);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace WindowShadow
