// The dressed push button: painted whole by the skin in its normal, hover,
// pressed, focused, disabled and default looks.
#include "velmor/ButtonSkin.h"

#include "velmor/Drawing.h"
#include "velmor/Hover.h"
#include "velmor/SkinScaling.h"
#include "velmor/Subclass.h"
#include "velmor/Theme.h"

namespace velmor {

namespace {

// The property name under which StateOf finds the button's subclass state.
const char ButtonProp[] = "Velmor.Button";

// Per-button state held by the subclass: previous receives every forwarded message, and hover is
// set on mouse moves and cleared on leave or when no leave tracking remains.
struct ButtonState {
    WNDPROC previous;
    bool hover;
    // Set by DressButton and SetButtonDpi; PaintButton takes the theme scaled to it.
    uint32_t dpi; // its window's, which the button is dressed for
};

// Null for a button that is not dressed, which every caller checks first.
ButtonState* StateOf(HWND button) { return SubclassState<ButtonState>(button, ButtonProp); }

// A dotted ring inside the border, in the text's colour, so that it shows
// on the face whatever the scheme.
void DrawFocusCue(HDC dc, const RECT& client, int borderWidth, COLORREF color)
{
    // With a border of 1 the ring lies 4 pixels in from each edge; a button 8 pixels or less
    // across leaves no ring and none is drawn.
    const int inset = borderWidth + 3;
    RECT ring = {client.left + inset, client.top + inset, client.right - inset, client.bottom - inset};
    if (ring.right <= ring.left || ring.bottom <= ring.top)
        return;
    LOGBRUSH dots = {BS_SOLID, color, 0};
    // A width-1 cosmetic pen of the alternate style sets every other pixel, which gives the dots.
    GdiPen pen(ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &dots, 0, nullptr));
    SelectedObject selectPen(dc, pen.get());
    // The null brush leaves the face inside the ring as drawn.
    SelectedObject selectBrush(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, ring.left, ring.top, ring.right, ring.bottom);
}

// The caption, centred in area: one line, or as many as BS_MULTILINE needs.
void DrawCaption(HDC dc, HWND button, RECT area, UINT format)
{
    wchar_t caption[512];
    // A longer caption is cut to 511 characters; an empty one draws nothing.
    const int length = GetWindowTextW(button, caption, sizeof caption / sizeof caption[0]);
    if (length <= 0)
        return;
    if (GetWindowLongW(button, GWL_STYLE) & BS_MULTILINE) {
        RECT measured = area;
        // DT_CALCRECT only measures the wrapped text. Example: area 30 high, text 20 high gives
        // room 10, so the text starts 5 lower; text taller than the area stays at the top.
        DrawTextW(dc, caption, length, &measured, format | DT_WORDBREAK | DT_CALCRECT);
        const int room = (area.bottom - area.top) - (measured.bottom - measured.top);
        if (room > 0)
            area.top += room / 2;
        DrawTextW(dc, caption, length, &area, format | DT_WORDBREAK);
    } else {
        // DT_VCENTER works only with DT_SINGLELINE, which is why the multiline branch centres by
        // hand.
        DrawTextW(dc, caption, length, &area, format | DT_SINGLELINE | DT_VCENTER);
    }
}

// Everything is drawn into the back buffer and copied once, so the button never shows half drawn;
// when no buffer can be made the target is left as it was.
void PaintButton(HWND button, HDC target, const ButtonState& state)
{
    RECT client = {};
    GetClientRect(button, &client);
    const int width = client.right, height = client.bottom;
    BackBuffer buffer(target, width, height);
    if (!buffer)
        return;
    HDC dc = buffer.get();
    const ScaledTheme theme = ThemeForDpi(state.dpi);
    const int radius = theme.skin.metrics[MetricButtonRadius];
    const int borderWidth = theme.skin.metrics[MetricButtonBorderWidth];
    const int onePixel = ScaleSkinLength(1, state.dpi);

    // UISF_HIDEFOCUS and UISF_HIDEACCEL in this answer tell whether keyboard cues are to be
    // hidden.
    const UINT cues = static_cast<UINT>(SendMessageW(button, WM_QUERYUISTATE, 0, 0));
    ButtonStatus status = {};
    status.disabled = !IsWindowEnabled(button);
    status.pushed = (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    status.isDefault = (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    status.hover = state.hover;
    status.focused = GetFocus() == button;
    status.keyboardCuesHidden = (cues & UISF_HIDEFOCUS) != 0;
    const ButtonLook look = ChooseButtonLook(status, theme.palette);

    // Round corners show the dressed window's background behind the button.
    FillBox(dc, client, theme.palette.colors[ColorClientBack]);
    {
        // A heavy border adds one scaled pixel to a nonzero border; a zero border stays without a
        // pen.
        const int penWidth = borderWidth + (look.heavyBorder && borderWidth > 0 ? onePixel : 0);
        GdiBrush brush(CreateSolidBrush(look.face));
        // PS_INSIDEFRAME keeps a thick border inside the rectangle, within the client area.
        GdiPen pen(penWidth > 0 ? CreatePen(PS_INSIDEFRAME, penWidth, look.border) : nullptr);
        SelectedObject selectBrush(dc, brush.get());
        SelectedObject selectPen(dc, pen ? pen.get() : GetStockObject(NULL_PEN));
        // RoundRect takes the corner ellipse's width and height, hence twice the radius.
        RoundRect(dc, 0, 0, width, height, radius * 2, radius * 2);
    }
    if (look.focusCue)
        DrawFocusCue(dc, client, borderWidth, look.text);

    HFONT font = theme.buttonFont;
    // Without a theme font, the font set on the control itself is used.
    if (!font)
        font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
    SelectedObject selectFont(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, look.text);
    const int insetX = ScaleSkinLength(4, state.dpi), insetY = ScaleSkinLength(2, state.dpi);
    RECT area = {insetX, insetY, width - insetX, height - insetY};
    // A pushed button's caption moves one scaled pixel right and down.
    if (status.pushed)
        OffsetRect(&area, onePixel, onePixel);
    DrawCaption(dc, button, area, DT_CENTER | (cues & UISF_HIDEACCEL ? DT_HIDEPREFIX : 0));
    buffer.CopyTo(target, 0, 0);
}

// Paints at once through a window DC, outside WM_PAINT; does nothing for an undressed or hidden
// button.
void RepaintNow(HWND button)
{
    ButtonState* state = StateOf(button);
    if (!state || !IsWindowVisible(button))
        return;
    WindowDc dc(button);
    if (dc)
        PaintButton(button, dc.get(), *state);
}

// Declared ahead because ButtonProc calls it, while its body needs ButtonProc's address.
void ForgetButton(HWND button, bool dying);

// Clears the hover look when no leave tracking is armed for the button:
// its leave notification would never come.
void DropStaleHighlight(HWND button, ButtonState& state)
{
    if (!state.hover || LeaveTracked(button, false))
        return;
    state.hover = false;
    RepaintNow(button);
}

LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    ButtonState* state = StateOf(button);
    if (!state)
        return DefWindowProcW(button, message, wParam, lParam);
    // Copied once, so forwarding never reads the state again.
    const WNDPROC previous = state->previous;
    auto forward = [&] { return CallWindowProcW(previous, button, message, wParam, lParam); };

    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint = {};
        HDC dc = BeginPaint(button, &paint);
        if (dc)
            PaintButton(button, dc, *state);
        // EndPaint pairs with BeginPaint even when no DC came back.
        EndPaint(button, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        // Paints into the DC passed in wParam instead of the window's own.
        PaintButton(button, reinterpret_cast<HDC>(wParam), *state);
        return 0;
    case WM_ERASEBKGND:
        // Reporting the background as erased skips erasure: PaintButton fills the whole client
        // area itself.
        return 1;

    case WM_MOUSEMOVE: {
        const bool wasLit = state->hover;
        state->hover = true;
        KeepLeaveTracked(button, false);
        // Clears this button too when the pointer had left before tracking was armed.
        DropStaleHighlights(button);
        // DropStaleHighlights may clear hover again; only a change from unlit to lit repaints,
        // after the control has seen the move.
        const bool newlyLit = !wasLit && state->hover;
        LRESULT result = forward();
        if (newlyLit)
            RepaintNow(button);
        return result;
    }
    case WM_MOUSELEAVE: {
        // Cleared before forwarding, so the repaint that follows shows the plain look.
        state->hover = false;
        LRESULT result = forward();
        RepaintNow(button);
        return result;
    }

    // The control draws itself straight away on these; paint over it at once.
    // A click may destroy the button, so RepaintNow looks it up again.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case WM_SETFONT:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CAPTURECHANGED:
    case WM_UPDATEUISTATE:
    case BM_SETSTATE:
    case BM_SETSTYLE:
    case BM_SETCHECK: {
        LRESULT result = forward();
        if (IsWindow(button))
            RepaintNow(button);
        return result;
    }

    case WM_NCDESTROY: {
        // Forwarded first, so the control's own teardown still runs through the subclass; the
        // state goes afterwards.
        LRESULT result = forward();
        ForgetButton(button, true);
        return result;
    }
    default:
        // A message IsDropStaleHighlight recognises is answered here and never reaches the
        // control.
        if (IsDropStaleHighlight(message)) {
            DropStaleHighlight(button, *state);
            return 0;
        }
        return forward();
    }
}

void ForgetButton(HWND button, bool dying)
{
    RemoveSubclass<ButtonState>(button, ButtonProp, &ButtonProc, dying);
}

} // namespace

bool WantsButton(HWND button)
{
    const LONG style = GetWindowLongW(button, GWL_STYLE);
    // Only child windows; a top-level "Button" window is left alone.
    if (!(style & WS_CHILD))
        return false;
    const LONG type = style & BS_TYPEMASK;
    // Radio buttons, check boxes and other types, and pushbuttons showing a bitmap or icon, are
    // refused.
    if ((type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) || (style & (BS_BITMAP | BS_ICON)))
        return false;
    wchar_t className[16] = {};
    // A class name too long for the buffer is cut to 15 characters and so cannot equal "Button".
    GetClassNameW(button, className, sizeof className / sizeof className[0]);
    return lstrcmpiW(className, L"Button") == 0;
}

bool IsButtonDressed(HWND button) { return StateOf(button) != nullptr; }

bool DressButton(HWND button, uint32_t dpi)
{
    // False for a button already dressed or when installing fails; true only when newly dressed.
    if (IsButtonDressed(button))
        return false;
    ButtonState* state = InstallSubclass<ButtonState>(button, ButtonProp, &ButtonProc);
    if (!state)
        return false;
    // Nothing reaches the new procedure before this: installing it sends no message.
    state->dpi = dpi;
    return true;
}

void SetButtonDpi(HWND button, uint32_t dpi)
{
    // No-op for an undressed window, so it may be called for any child.
    if (ButtonState* state = StateOf(button))
        state->dpi = dpi;
}

// Removes the subclass from a window that still lives, unlike the WM_NCDESTROY path.
void UndressButton(HWND button) { ForgetButton(button, false); }

} // namespace velmor
