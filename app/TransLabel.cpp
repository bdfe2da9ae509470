// The transparent hint label of the main window.
#include "app/TransLabel.h"

#include <new>

#include "app/StaticTextAccessible.h"
#include "common/Owner.h"
#include "common/WideText.h"
#include "common/WindowClass.h"

namespace TransLabel {

// LabelStateOf also compares against this name before it trusts GWLP_USERDATA.
const wchar_t kClassName[] = L"TamvorilTransLabel";

namespace {

// What a label keeps: its settings, and the font given by WM_SETFONT (not
// owned), drawn with when the settings' font cannot be made.
struct LabelState {
    Settings settings;
    HFONT givenFont;
};

// The pointer is stored at WM_NCCREATE, so it is null before that message and after WM_NCDESTROY.
LabelState* StateOf(HWND label)
{
    return reinterpret_cast<LabelState*>(GetWindowLongPtrW(label, GWLP_USERDATA));
}

struct OverlapData {
    HWND label;
    RECT screenRect;
};

// Called for each descendant of the top window; it redraws only the part that overlaps the label,
// and it returns TRUE so that the enumeration continues.
BOOL CALLBACK RedrawOverlapping(HWND window, LPARAM param)
{
    auto* data = reinterpret_cast<OverlapData*>(param);
    if (window == data->label || !IsWindowVisible(window))
        return TRUE;
    RECT rect, overlap;
    GetWindowRect(window, &rect);
    if (!IntersectRect(&overlap, &rect, &data->screenRect))
        return TRUE;
    // RedrawWindow wants client coordinates of the window being redrawn.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&overlap), 2);
    RedrawWindow(window, &overlap, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ERASENOW | RDW_UPDATENOW);
    return TRUE;
}

// Having no background, the label needs what lies beneath it drawn first.
void RefreshBeneath(HWND label)
{
    HWND top = GetAncestor(label, GA_ROOT);
    if (!top || top == label)
        return;
    OverlapData data = {label, {}};
    GetWindowRect(label, &data.screenRect);
    RECT underTop = data.screenRect;
    // For example, a label at screen (200,150)-(400,170) under a top window whose client origin is
    // at screen (100,100) becomes (100,50)-(300,70).
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&underTop), 2);
    RedrawWindow(top, &underTop, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW | RDW_UPDATENOW);
    // The children are redrawn after the top window because their paint covers the top window's.
    EnumChildWindows(top, RedrawOverlapping, reinterpret_cast<LPARAM>(&data));
    // FALSE: no erase, so the label draws its text over what was just painted.
    InvalidateRect(label, nullptr, FALSE);
}

// A parent that paints what lies beneath may choose the colour, as it does
// for static controls; one that answers 0 leaves the label its own.
COLORREF TextColor(HWND label, HDC dc, const Settings& settings)
{
    // The label's colour is set first, so a parent that answers nonzero without changing it still
    // leaves the label's colour in dc.
    SetTextColor(dc, settings.textColor);
    HWND parent = GetParent(label);
    if (parent && SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(label)))
        return GetTextColor(dc);
    return settings.textColor;
}

void Paint(HWND label)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(label, &ps);
    const WideString text = WindowTextOf(label);
    const LabelState* state = StateOf(label);
    if (!text.empty() && state) {
        const Settings* settings = &state->settings;
        // Works on a copy so that the fixed precision, quality and pitch leave the stored settings
        // as given.
        LOGFONTW logFont = settings->font;
        logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
        logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        logFont.lfQuality = PROOF_QUALITY;
        logFont.lfPitchAndFamily = DEFAULT_PITCH;
        GdiFont font(CreateFontIndirectW(&logFont));
        HGDIOBJ fallback =
            state->givenFont ? static_cast<HGDIOBJ>(state->givenFont) : GetStockObject(DEFAULT_GUI_FONT);
        // Declared after font so that it is destroyed first: the previous object goes back into dc
        // before font is deleted.
        SelectedObject selected(dc, font ? static_cast<HGDIOBJ>(font.get()) : fallback);
        SetTextColor(dc, TextColor(label, dc, *settings));
        SetBkMode(dc, TRANSPARENT);
        RECT client;
        GetClientRect(label, &client);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, settings->drawFlags);
    }
    EndPaint(label, &ps);
}

LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* source = static_cast<const Settings*>(create->lpCreateParams);
        // With no settings passed, or when the allocation fails, FALSE here makes CreateWindowEx
        // fail.
        LabelState* state = source ? new (std::nothrow) LabelState{*source, nullptr} : nullptr;
        if (!state)
            return FALSE;
        SetWindowLongPtrW(label, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        break;
    }
    case WM_NCDESTROY:
        // Freed at the window's last message; clearing the pointer makes any later StateOf return
        // null.
        delete StateOf(label);
        SetWindowLongPtrW(label, GWLP_USERDATA, 0);
        break;
    case WM_SETFONT:
        if (LabelState* state = StateOf(label)) {
            state->givenFont = reinterpret_cast<HFONT>(wParam);
            // The low word of lParam is WM_SETFONT's redraw flag.
            if (LOWORD(lParam))
                RefreshBeneath(label);
        }
        return 0;
    case WM_GETFONT: {
        const LabelState* state = StateOf(label);
        return reinterpret_cast<LRESULT>(state ? state->givenFont : nullptr);
    }
    case WM_ERASEBKGND:
        // Claims the background as erased so that nothing is painted under the text.
        return 1;
    case WM_PAINT:
        Paint(label);
        return 0;
    case WM_SETTEXT: {
        // DefWindowProc stores the text first, so the repaint shows the new text.
        LRESULT result = DefWindowProcW(label, message, wParam, lParam);
        RefreshBeneath(label);
        return result;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // Refreshes only when the position or size changed.
        if (!(pos->flags & SWP_NOMOVE) || !(pos->flags & SWP_NOSIZE))
            RefreshBeneath(label);
        break;
    }
    case WM_NCHITTEST:
        // Clicks go to whatever lies beneath, as the label is only paint.
        return HTTRANSPARENT;
    case WM_GETOBJECT:
        // To assistive technology the label is its text.
        if (LRESULT answer = StaticTextAccessible::Answer(label, wParam, lParam))
            return answer;
        break;
    }
    return DefWindowProcW(label, message, wParam, lParam);
}

bool RegisterLabelClass(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // Redrawing the whole label on any resize lets wrapped or centred text be laid out anew.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LabelProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = kClassName;
    return EnsureWindowClass(wc);
}

} // namespace

namespace {

LabelState* LabelStateOf(HWND label)
{
    // The buffer holds one character more than the name, so a class name that only starts with
    // kClassName is read past it and fails the compare.
    wchar_t className[sizeof(kClassName) / sizeof(kClassName[0]) + 1] = {};
    if (!GetClassNameW(label, className, sizeof(className) / sizeof(className[0])) ||
        lstrcmpW(className, kClassName) != 0)
        return nullptr;
    return StateOf(label);
}

} // namespace

void SetFont(HWND label, const LOGFONTW& font)
{
    LabelState* state = LabelStateOf(label);
    if (!state)
        return;
    state->settings.font = font;
    // Repaints what lies beneath, and then the label, with the new font.
    RefreshBeneath(label);
}

bool GetFont(HWND label, LOGFONTW* font)
{
    const LabelState* state = LabelStateOf(label);
    if (!state || !font)
        return false;
    *font = state->settings.font;
    return true;
}

HWND Create(HWND parent, int id, int x, int y, int width, int height, const wchar_t* text,
            const Settings& settings)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterLabelClass(instance))
        return nullptr;
    // The settings travel as creation data and are copied at WM_NCCREATE; the label never writes
    // through the pointer.
    HWND label =
        CreateWindowExW(WS_EX_TRANSPARENT, kClassName, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y,
                        width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                        const_cast<Settings*>(&settings));
    // The first paint over whatever lies beneath.
    if (label)
        RefreshBeneath(label);
    return label;
}

} // namespace TransLabel
