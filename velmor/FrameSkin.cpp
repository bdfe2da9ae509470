// The dressed top-level window: paints its own caption bar, frame and client
// background, and does the caption's hit-testing and glyph buttons.
#include "velmor/FrameSkin.h"

#include <windowsx.h>

#include "common/Dpi.h"
#include "velmor/ButtonSkin.h"
#include "velmor/CaptionLayout.h"
#include "velmor/Drawing.h"
#include "velmor/Hover.h"
#include "velmor/SkinScaling.h"
#include "velmor/Subclass.h"
#include "velmor/Theme.h"

namespace velmor {

namespace {

const char FrameProp[] = "Velmor.Frame";

// Undocumented messages through which themed DefWindowProc draws the caption.
const UINT WM_NCUAHDRAWCAPTION = 0x00AE;
const UINT WM_NCUAHDRAWFRAME = 0x00AF;

struct FrameState {
    WNDPROC previous;
    bool active;
    CaptionPart hover;   // glyph box under the mouse
    CaptionPart pressed; // glyph box the left button went down on
    bool pressedInside;  // the mouse is still over the pressed box
    uint32_t dpi;        // the window's, which the dressing is scaled to
};

FrameState* StateOf(HWND window) { return SubclassState<FrameState>(window, FrameProp); }

struct FrameGeometry {
    int32_t width;
    int32_t height;
    RECT client; // in window coordinates
    uint32_t dpi;
    ScaledTheme theme; // at dpi
    CaptionLayout layout;
};

FrameGeometry Measure(HWND window)
{
    FrameGeometry geometry = {};
    geometry.dpi = FrameDpi(window);
    geometry.theme = ThemeForDpi(geometry.dpi);
    RECT windowRect = {};
    RECT clientRect = {};
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    geometry.width = windowRect.right - windowRect.left;
    geometry.height = windowRect.bottom - windowRect.top;
    geometry.client.left = origin.x - windowRect.left;
    geometry.client.top = origin.y - windowRect.top;
    geometry.client.right = geometry.client.left + clientRect.right;
    geometry.client.bottom = geometry.client.top + clientRect.bottom;

    LONG style = GetWindowLongW(window, GWL_STYLE);
    bool systemMenu = (style & WS_SYSMENU) != 0;
    CaptionInput input = {geometry.width,
                          geometry.client.top,
                          systemMenu,
                          systemMenu && (style & WS_MINIMIZEBOX) != 0,
                          systemMenu && (style & WS_MAXIMIZEBOX) != 0,
                          systemMenu};
    geometry.layout = LayOutCaption(input, geometry.theme.skin);
    return geometry;
}

// A screen point in window coordinates.
POINT ToWindow(HWND window, POINT screen)
{
    RECT windowRect = {};
    GetWindowRect(window, &windowRect);
    return {screen.x - windowRect.left, screen.y - windowRect.top};
}

CaptionPart BoxAt(HWND window, POINT screen)
{
    POINT at = ToWindow(window, screen);
    CaptionPart part = HitCaption(Measure(window).layout, at.x, at.y);
    return part == PartMinimize || part == PartMaximize || part == PartClose ? part : PartNone;
}

HICON SmallIcon(HWND window)
{
    HICON icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    if (!icon)
        icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL2, 0));
    if (!icon)
        icon = reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICONSM));
    if (!icon)
        icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    return icon;
}

void DrawGlyph(HDC dc, CaptionPart part, const Box& square, COLORREF color, int stroke, bool zoomed)
{
    GdiPen pen(CreatePen(PS_SOLID, stroke, color));
    SelectedObject selectPen(dc, pen.get());
    SelectedObject selectBrush(dc, GetStockObject(NULL_BRUSH));
    const int l = square.left, t = square.top, r = square.right, b = square.bottom;
    switch (part) {
    case PartMinimize: {
        int y = t + (b - t) / 2;
        MoveToEx(dc, l, y, nullptr);
        LineTo(dc, r, y);
        break;
    }
    case PartMaximize:
        if (zoomed) {
            int step = (r - l) / 4 + 1;
            Rectangle(dc, l, t + step, r - step, b);
            MoveToEx(dc, l + step, t + step, nullptr);
            LineTo(dc, l + step, t);
            LineTo(dc, r - 1, t);
            LineTo(dc, r - 1, b - step);
            LineTo(dc, r - step, b - step);
        } else {
            Rectangle(dc, l, t, r, b);
        }
        break;
    case PartClose:
        MoveToEx(dc, l, t, nullptr);
        LineTo(dc, r, b);
        MoveToEx(dc, l, b - 1, nullptr);
        LineTo(dc, r, t - 1);
        break;
    default:
        break;
    }
}

void DrawCaption(HDC dc, HWND window, const FrameGeometry& geometry, const FrameState& state)
{
    const uint32_t* colors = geometry.theme.palette.colors;
    const bool active = state.active;
    const CaptionLayout& layout = geometry.layout;

    RECT all = {0, 0, geometry.width, geometry.client.top};
    FillBox(dc, all, colors[active ? ColorFrame : ColorFrameInactive]);
    FillBox(dc, layout.band, colors[active ? ColorCaptionBack : ColorCaptionBackInactive]);

    if (!layout.icon.Empty()) {
        if (HICON icon = SmallIcon(window))
            DrawIconEx(dc, layout.icon.left, layout.icon.top, icon, layout.icon.right - layout.icon.left,
                       layout.icon.bottom - layout.icon.top, 0, nullptr, DI_NORMAL);
    }

    if (!layout.text.Empty()) {
        wchar_t text[512];
        int length = GetWindowTextW(window, text, sizeof text / sizeof text[0]);
        if (length > 0) {
            SelectedObject font(dc, geometry.theme.captionFont);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, colors[active ? ColorCaptionText : ColorCaptionTextInactive]);
            RECT rect = {layout.text.left, layout.text.top, layout.text.right, layout.text.bottom};
            DrawTextW(dc, text, length, &rect,
                      DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
    }

    const bool zoomed = IsZoomed(window) != FALSE;
    const CaptionPart parts[] = {PartMinimize, PartMaximize, PartClose};
    const Box* boxes[] = {&layout.minimize, &layout.maximize, &layout.close};
    for (int i = 0; i < 3; ++i) {
        const CaptionPart part = parts[i];
        const Box& box = *boxes[i];
        if (box.Empty())
            continue;
        const bool pressed = state.pressed == part && state.pressedInside;
        const bool hot = pressed || (state.pressed == PartNone && state.hover == part);
        if (pressed)
            FillBox(dc, box, colors[part == PartClose ? ColorClosePressedBack : ColorGlyphPressedBack]);
        else if (hot)
            FillBox(dc, box, colors[part == PartClose ? ColorCloseHoverBack : ColorGlyphHoverBack]);
        COLORREF glyph = colors[active ? ColorGlyph : ColorGlyphInactive];
        if (hot && part == PartClose)
            glyph = colors[ColorCloseGlyphHot];
        else if (hot)
            glyph = colors[PaletteGlyphHot];
        const Skin& skin = geometry.theme.skin;
        DrawGlyph(dc, part, GlyphSquare(box, skin), glyph, skin.metrics[MetricGlyphStroke], zoomed);
    }
}

void PaintFrame(HWND window, const FrameState& state)
{
    if (IsIconic(window))
        return;
    const FrameGeometry geometry = Measure(window);
    WindowDc dc(window, DcArea::WholeWindow);
    if (!dc.get())
        return;
    ExcludeClipRect(dc.get(), geometry.client.left, geometry.client.top, geometry.client.right,
                    geometry.client.bottom);

    if (geometry.client.top > 0) {
        BackBuffer caption(dc.get(), geometry.width, geometry.client.top);
        if (caption) {
            DrawCaption(caption.get(), window, geometry, state);
            caption.CopyTo(dc.get(), 0, 0);
        }
    }

    // Below the caption the frame continues the client background inside an
    // outline, so the window reads as one calm surface.
    const uint32_t* colors = geometry.theme.palette.colors;
    const COLORREF back = colors[ColorClientBack];
    const COLORREF line = colors[state.active ? ColorFrame : ColorFrameInactive];
    const int frame = geometry.theme.skin.metrics[MetricFrameWidth];
    const int w = geometry.width, h = geometry.height, top = geometry.client.top;
    FillBox(dc.get(), RECT{0, top, geometry.client.left, h}, back);
    FillBox(dc.get(), RECT{geometry.client.right, top, w, h}, back);
    FillBox(dc.get(), RECT{geometry.client.left, geometry.client.bottom, geometry.client.right, h}, back);
    if (frame > 0) {
        FillBox(dc.get(), RECT{0, top, frame, h}, line);
        FillBox(dc.get(), RECT{w - frame, top, w, h}, line);
        FillBox(dc.get(), RECT{0, h - frame, w, h}, line);
    }
}

// The outermost pixels of a window that can be resized stay a grip for
// resizing, even over the caption and its boxes: this many, 0 for a window
// that cannot be resized.
int ResizeGrip(HWND window, uint32_t dpi)
{
    const bool sizable = (GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME) && !IsZoomed(window);
    return sizable ? ScaleSkinLength(3, dpi) : 0;
}

// What the grip is at a point of it, in window coordinates.
LRESULT GripHit(POINT at, int width, int grip)
{
    const bool left = at.x < grip, right = at.x >= width - grip;
    if (at.y < grip)
        return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    return left ? HTLEFT : HTRIGHT;
}

// Wine hands this message's pointer from another process over as it is,
// unmarshalled (Windows marshals it): written through, it would land in this
// process's own memory. Sent by this thread, it is ours.
bool TitleBarInfoReachable()
{
    if (!InSendMessage())
        return true;
    HMODULE system = GetModuleHandleW(L"ntdll.dll");
    return !system || !GetProcAddress(system, "wine_get_version");
}

// Where the caption's parts lie on the screen and how they stand, as the
// skin draws and hit-tests them, for assistive technology: the boxes the
// skin leaves out (maximise, help) are invisible.
void DescribeTitleBar(HWND window, const FrameState& state, TITLEBARINFOEX* info)
{
    const FrameGeometry geometry = Measure(window);
    const CaptionLayout& layout = geometry.layout;
    RECT outer = {};
    GetWindowRect(window, &outer);
    const int grip = ResizeGrip(window, geometry.dpi);
    // On the screen, where the part is hit: outside the grip.
    auto onScreen = [&](const Box& box) {
        const Box hit = {box.left > grip ? box.left : grip, box.top > grip ? box.top : grip,
                         box.right < geometry.width - grip ? box.right : geometry.width - grip, box.bottom};
        return hit.Empty() ? RECT{}
                           : RECT{outer.left + hit.left, outer.top + hit.top, outer.left + hit.right,
                                  outer.top + hit.bottom};
    };
    // The title bar without the window menu, whose icon it starts beside.
    const Box title = {layout.icon.Empty() ? layout.band.left : layout.icon.right, layout.band.top,
                       layout.band.right, layout.band.bottom};
    info->rcTitleBar = onScreen(title);
    for (DWORD& flags : info->rgstate)
        flags = 0;
    for (RECT& rect : info->rgrect)
        rect = RECT{};
    info->rgstate[0] = STATE_SYSTEM_FOCUSABLE | (title.Empty() ? STATE_SYSTEM_INVISIBLE : 0);
    info->rgrect[0] = info->rcTitleBar;
    info->rgstate[4] = STATE_SYSTEM_INVISIBLE; // help
    const bool enabled = IsWindowEnabled(window) != FALSE;
    const struct {
        int index;
        CaptionPart part;
        const Box& box;
    } boxes[] = {
        {2, PartMinimize, layout.minimize}, {3, PartMaximize, layout.maximize}, {5, PartClose, layout.close}};
    for (const auto& b : boxes) {
        if (b.box.Empty()) {
            info->rgstate[b.index] = STATE_SYSTEM_INVISIBLE;
            continue;
        }
        const bool pressed = state.pressed == b.part && state.pressedInside;
        const bool hot = pressed || (state.pressed == PartNone && state.hover == b.part);
        info->rgrect[b.index] = onScreen(b.box);
        info->rgstate[b.index] = (enabled ? 0 : STATE_SYSTEM_UNAVAILABLE) |
                                 (pressed ? STATE_SYSTEM_PRESSED : 0) | (hot ? STATE_SYSTEM_HOTTRACKED : 0);
    }
}

// The system sizes frame and caption for the DPI it has for the window. Where
// that is not the window's own (a system that keeps frames at the system DPI,
// or a DPI change it did not make itself), the frame is fitted to the
// window's DPI. client: the client rectangle the system computed, the first
// member of either form of WM_NCCALCSIZE's parameter.
void FitFrameToDpi(HWND window, uint32_t dpi, RECT* client)
{
    const UINT systemFrameDpi = WindowDpi(window);
    if (dpi == 0 || dpi == systemFrameDpi || !client)
        return;
    const DWORD style = GetWindowLongW(window, GWL_STYLE);
    const DWORD exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    const RECT from = FrameInsetsForDpi(style, exStyle, systemFrameDpi);
    const RECT to = FrameInsetsForDpi(style, exStyle, dpi);
    client->left += to.left - from.left;
    client->top += to.top - from.top;
    client->right -= to.right - from.right;
    client->bottom -= to.bottom - from.bottom;
    if (client->right < client->left)
        client->right = client->left;
    if (client->bottom < client->top)
        client->bottom = client->top;
}

void Repaint(HWND window)
{
    if (FrameState* state = StateOf(window))
        PaintFrame(window, *state);
}

void ForgetFrame(HWND window, bool dying);

// The palette the window's parts are painted in.
Palette PaletteOf(const FrameState& state) { return ThemeForDpi(state.dpi).palette; }

LRESULT ColorStatic(HDC dc, const Palette& palette)
{
    SetTextColor(dc, palette.colors[ColorClientText]);
    SetBkColor(dc, palette.colors[ColorClientBack]);
    // The DC's own brush: nothing to make, nothing to free.
    SetDCBrushColor(dc, palette.colors[ColorClientBack]);
    return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

BOOL CALLBACK TellButtonDpi(HWND child, LPARAM dpi)
{
    SetButtonDpi(child, static_cast<uint32_t>(dpi));
    return TRUE;
}

// Every window gets these messages itself, so each repaints only its own parts.
void FollowSystemColors(HWND window)
{
    RefreshPalette();
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// What the caption answers at a screen point, given what the window's own
// procedure answered (systemHit): its boxes, icon and bar, and the grip for
// resizing at the window's outermost pixels.
LRESULT HitTest(HWND window, POINT screen, LRESULT systemHit)
{
    const POINT at = ToWindow(window, screen);
    const FrameGeometry geometry = Measure(window);
    const CaptionPart part = HitCaption(geometry.layout, at.x, at.y);
    if (part == PartNone)
        return systemHit;
    const int grip = ResizeGrip(window, geometry.dpi);
    if (at.x < grip || at.y < grip || at.x >= geometry.width - grip)
        return GripHit(at, geometry.width, grip);
    switch (part) {
    case PartClose:
        return HTCLOSE;
    case PartMaximize:
        return HTMAXBUTTON;
    case PartMinimize:
        return HTMINBUTTON;
    case PartIcon:
        return HTSYSMENU;
    case PartCaption:
        return systemHit >= HTLEFT && systemHit <= HTBOTTOMRIGHT ? systemHit : HTCAPTION;
    default:
        return systemHit;
    }
}

// A press on a caption box: the box shows pressed while the pointer stays
// over it, the mouse captured, and its command runs when the button comes up
// there, as a system caption button's does.

// The box a hit-test code names; PartNone for every other code.
CaptionPart BoxOfHit(WPARAM hit)
{
    return hit == HTCLOSE       ? PartClose
           : hit == HTMINBUTTON ? PartMinimize
           : hit == HTMAXBUTTON ? PartMaximize
                                : PartNone;
}

// A point of the client area, as mouse messages bring it, on the screen.
POINT ScreenPoint(HWND window, LPARAM lParam)
{
    POINT screen = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &screen);
    return screen;
}

void BeginPress(HWND window, FrameState& state, CaptionPart box)
{
    state.pressed = box;
    state.pressedInside = true;
    SetCapture(window);
    PaintFrame(window, state);
}

void FollowPress(HWND window, FrameState& state, POINT screen)
{
    const bool inside = BoxAt(window, screen) == state.pressed;
    if (inside != state.pressedInside) {
        state.pressedInside = inside;
        PaintFrame(window, state);
    }
}

void EndPress(HWND window, FrameState& state, POINT screen)
{
    const CaptionPart box = state.pressed;
    const bool inside = BoxAt(window, screen) == box;
    state.pressed = PartNone;
    state.hover = PartNone;
    ReleaseCapture();
    PaintFrame(window, state);
    if (!inside)
        return;
    const WPARAM command = box == PartMinimize   ? SC_MINIMIZE
                           : box == PartMaximize ? (IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE)
                                                 : SC_CLOSE;
    SendMessageW(window, WM_SYSCOMMAND, command, MAKELPARAM(screen.x, screen.y));
}

// The capture went elsewhere: the press ends without a click.
void CancelPress(HWND window, FrameState& state)
{
    state.pressed = PartNone;
    PaintFrame(window, state);
}

// Lights the box under the pointer, PartNone for none.
void LightBox(HWND window, FrameState& state, CaptionPart box)
{
    if (box == state.hover)
        return;
    state.hover = box;
    PaintFrame(window, state);
}

// Clears the lit caption box when no leave tracking is armed for the
// caption: its leave notification would never come.
void DropStaleHighlight(HWND window, FrameState& state)
{
    if (state.hover != PartNone && state.pressed == PartNone && !LeaveTracked(window, true))
        LightBox(window, state, PartNone);
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    FrameState* state = StateOf(window);
    if (!state)
        return DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC previous = state->previous;
    // The window may be gone once its own procedure returns; look the state up again.
    auto forward = [&] { return CallWindowProcW(previous, window, message, wParam, lParam); };
    auto forwardThenRepaint = [&] {
        LRESULT result = forward();
        if (IsWindow(window))
            Repaint(window);
        return result;
    };

    switch (message) {
    case WM_NCPAINT:
        if (IsIconic(window))
            return forward();
        PaintFrame(window, *state);
        return 0;

    case WM_NCACTIVATE:
        state->active = wParam != 0;
        if (IsIconic(window))
            return forward();
        if (lParam != -1)
            PaintFrame(window, *state);
        return TRUE;

    case WM_NCUAHDRAWCAPTION:
    case WM_NCUAHDRAWFRAME:
        return 0;

    case WM_NCHITTEST: {
        const LRESULT hit = forward();
        return IsIconic(window) ? hit
                                : HitTest(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, hit);
    }

    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (const CaptionPart box = BoxOfHit(wParam)) {
            BeginPress(window, *state, box);
            return 0;
        }
        return forwardThenRepaint();

    case WM_MOUSEMOVE: {
        if (state->pressed != PartNone) {
            FollowPress(window, *state, ScreenPoint(window, lParam));
            return 0;
        }
        // Moving from a box into the client area ends the leave tracking with
        // WM_NCMOUSELEAVE. The system also makes up moves with a place the
        // pointer has already left (right after a move onto a box, for one),
        // so a move clears only highlights whose leave can no longer come.
        DropStaleHighlights(window);
        return forward();
    }

    case WM_LBUTTONUP:
        if (state->pressed != PartNone) {
            // The box's command may close the window: nothing of it after this.
            EndPress(window, *state, ScreenPoint(window, lParam));
            return 0;
        }
        return forward();

    case WM_CAPTURECHANGED:
        if (state->pressed != PartNone && reinterpret_cast<HWND>(lParam) != window)
            CancelPress(window, *state);
        return forward();

    case WM_NCMOUSEMOVE:
        LightBox(window, *state, BoxAt(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        KeepLeaveTracked(window, true);
        DropStaleHighlights(window);
        return forward();

    case WM_NCMOUSELEAVE:
        LightBox(window, *state, PartNone);
        return forward();

    // DefWindowProc draws the system caption straight away for these.
    case WM_SETTEXT:
    case WM_SETICON:
    case WM_INITMENUPOPUP:
    case WM_EXITMENULOOP:
    case WM_SYSCOMMAND:
        return forwardThenRepaint();

    case WM_ERASEBKGND: {
        RECT client = {};
        GetClientRect(window, &client);
        FillBox(reinterpret_cast<HDC>(wParam), client, PaletteOf(*state).colors[ColorClientBack]);
        return 1;
    }

    // The skin owns the client background of a dressed window.
    case WM_PAINT: {
        PAINTSTRUCT paint = {};
        HDC dc = BeginPaint(window, &paint);
        if (dc)
            FillBox(dc, paint.rcPaint, PaletteOf(*state).colors[ColorClientBack]);
        EndPaint(window, &paint);
        return 0;
    }

    // Static children stand on the skin's background: they take its text
    // colour and, if they fill, its fill.
    case WM_CTLCOLORSTATIC:
        return ColorStatic(reinterpret_cast<HDC>(wParam), PaletteOf(*state));

    // High contrast switched, or the system's colours changed under it.
    case WM_SYSCOLORCHANGE:
        FollowSystemColors(window);
        return forward();
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETHIGHCONTRAST)
            FollowSystemColors(window);
        return forward();

    case WM_NCCALCSIZE: {
        LRESULT result = forward();
        if (!IsIconic(window))
            FitFrameToDpi(window, state->dpi, reinterpret_cast<RECT*>(lParam));
        return result;
    }

    case WM_DPICHANGED: {
        if (LOWORD(wParam) > 0) {
            state->dpi = ClampDpi(LOWORD(wParam));
            // Before the window lays out its children anew, which repaints them.
            EnumChildWindows(window, TellButtonDpi, state->dpi);
        }
        LRESULT result = forward();
        // The frame follows the new DPI also where the window keeps its size.
        if (IsWindow(window)) {
            SetWindowPos(window, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
        return result;
    }

    case WM_GETTITLEBARINFOEX: {
        auto* info = reinterpret_cast<TITLEBARINFOEX*>(lParam);
        if (IsIconic(window) || !info || !TitleBarInfoReachable() || info->cbSize != sizeof(TITLEBARINFOEX))
            return forward();
        DescribeTitleBar(window, *state, info);
        return 1;
    }

    case WM_NCDESTROY: {
        LRESULT result = forward();
        ForgetFrame(window, true);
        return result;
    }

    default:
        if (IsDropStaleHighlight(message)) {
            DropStaleHighlight(window, *state);
            return 0;
        }
        return forward();
    }
}

void ForgetFrame(HWND window, bool dying)
{
    RemoveSubclass<FrameState>(window, FrameProp, &FrameProc, dying);
}

} // namespace

bool WantsFrame(HWND window)
{
    LONG style = GetWindowLongW(window, GWL_STYLE);
    if ((style & WS_CHILD) || (style & WS_CAPTION) != WS_CAPTION)
        return false;
    wchar_t className[64] = {};
    GetClassNameW(window, className, sizeof className / sizeof className[0]);
    // Dialog boxes keep the system look: their static controls would not match.
    return lstrcmpW(className, L"#32770") != 0;
}

bool IsFrameDressed(HWND window) { return StateOf(window) != nullptr; }

uint32_t FrameDpi(HWND window)
{
    const FrameState* state = StateOf(window);
    return state && state->dpi > 0 ? state->dpi : WindowDpi(window);
}

bool DressFrame(HWND window)
{
    if (IsFrameDressed(window))
        return false;
    FrameState* state = InstallSubclass<FrameState>(window, FrameProp, &FrameProc);
    if (!state)
        return false;
    // Nothing reaches the new procedure before this: installing it sends no message.
    state->active = GetActiveWindow() == window;
    state->dpi = WindowDpi(window);
    return true;
}

void UndressFrame(HWND window) { ForgetFrame(window, false); }

} // namespace velmor
