// The main window: its class, layout, painting, focus and keyboard.
#include "app/MainWindow.h"

#include "app/ScannerCommands.h"
#include "app/Texts.h"
#include "app/TransLabel.h"
#include "common/Dpi.h"
#include "common/Owner.h"
#include "common/WideText.h"
#include "common/WindowClass.h"

namespace MainWindow {
namespace {

constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | BS_PUSHBUTTON |
                               BS_CENTER | BS_VCENTER | BS_MULTILINE;

// Places and sizes are for 96 DPI; the window scales them to its own.
struct Place {
    int x, y, width, height;
};

struct ButtonLayout {
    int id;
    Place place;
    const char* text;
};

constexpr Place kHintPlace = {15, 2, 250, 38};
// LOGFONT height of the hint: characters 16 pixels high at 96 DPI.
constexpr LONG kHintFontHeight = -16;

// Left to right, which is also the tab order.
const ButtonLayout kButtons[] = {
    {kStartScannerButtonId, {20, 40, 75, 35}, texts::kStartScanner},
    {kCreateShortcutButtonId, {110, 40, 80, 35}, texts::kCreateShortcut},
    {kHomePageButtonId, {215, 40, 40, 35}, texts::kHomePage},
};

// Window extra bytes: the font given by WM_SETFONT; the button that last had
// the focus, which gets it back when the window is activated again; the
// two icons the window owns, destroyed once it is gone; and the font it made
// for its DPI when the stock one is made for another, deleted once nothing
// uses it.
constexpr int kFontSlot = 0;
constexpr int kFocusSlot = sizeof(LONG_PTR);
constexpr int kBigIconSlot = 2 * sizeof(LONG_PTR);
constexpr int kSmallIconSlot = 3 * sizeof(LONG_PTR);
constexpr int kOwnedFontSlot = 4 * sizeof(LONG_PTR);
constexpr int kExtraBytes = 5 * sizeof(LONG_PTR);

// The look-changed handler, kept with the window that raises it.
constexpr wchar_t kLookChangedProp[] = L"Tamvoril.LookChanged";

void RaiseLookChanged(HWND window)
{
    if (auto handler = reinterpret_cast<LookChangedHandler>(GetPropW(window, kLookChangedProp)))
        handler(window);
}

// The setting change that says the app mode (light or dark) may have changed.
bool IsAppModeChange(LPARAM lParam)
{
    const wchar_t* area = reinterpret_cast<const wchar_t*>(lParam);
    return area && lstrcmpiW(area, L"ImmersiveColorSet") == 0;
}

HICON IconIn(HWND window, int slot) { return reinterpret_cast<HICON>(GetWindowLongPtrW(window, slot)); }

bool IsMainWindow(HWND window)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    return lstrcmpW(className, kClassName) == 0;
}

HWND RememberedFocus(HWND window) { return reinterpret_cast<HWND>(GetWindowLongPtrW(window, kFocusSlot)); }

void RememberFocus(HWND window, HWND focus)
{
    if (focus && GetParent(focus) == window)
        SetWindowLongPtrW(window, kFocusSlot, reinterpret_cast<LONG_PTR>(focus));
}

bool Focusable(HWND control)
{
    return control && IsWindowVisible(control) && IsWindowEnabled(control) &&
           (GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP);
}

// Moves the focus to the next (or previous) focusable button, wrapping round.
void CycleFocus(HWND window, bool backwards)
{
    constexpr int count = sizeof(kButtons) / sizeof(kButtons[0]);
    HWND focus = GetFocus();
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (GetDlgItem(window, kButtons[i].id) == focus)
            current = i;
    for (int step = 1; step <= count; ++step) {
        int index = current < 0 ? (backwards ? count - step : step - 1)
                                : (current + (backwards ? count - step : step)) % count;
        HWND candidate = GetDlgItem(window, kButtons[index].id);
        if (Focusable(candidate)) {
            SetFocus(candidate);
            break;
        }
    }
    // The keyboard is in use: its focus cue shows from now on.
    SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

void Paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    EndPaint(window, &ps);
}

void OnDpiChanged(HWND window, UINT dpi, const RECT* suggested);

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills the whole client area
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case kStartScannerButtonId:
                StartScannerWizard();
                return 0;
            case kCreateShortcutButtonId:
                CreateWizardShortcut();
                return 0;
            case kHomePageButtonId:
                OpenHomePage();
                return 0;
            }
        }
        break;
    case WM_ACTIVATE:
        // Deactivation can come as a message sent from another thread,
        // between two of the loop's.
        if (LOWORD(wParam) == WA_INACTIVE)
            RememberFocus(window, GetFocus());
        break;
    case WM_SETFOCUS: {
        HWND focus = RememberedFocus(window);
        if (!Focusable(focus))
            focus = GetDlgItem(window, kStartScannerButtonId);
        if (Focusable(focus))
            SetFocus(focus);
        return 0;
    }
    case WM_SETFONT:
        SetWindowLongPtrW(window, kFontSlot, static_cast<LONG_PTR>(wParam));
        return 0;
    case WM_GETFONT:
        return GetWindowLongPtrW(window, kFontSlot);
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETHIGHCONTRAST || IsAppModeChange(lParam))
            RaiseLookChanged(window);
        break;
    case WM_SYSCOLORCHANGE:
        RaiseLookChanged(window);
        break;
    case WM_CTLCOLORSTATIC:
        return 0; // the label keeps its own colour over the window's own background
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_NCCREATE:
        EnableNonClientDpiScalingWherePresent(window);
        break;
    case WM_DPICHANGED:
        OnDpiChanged(window, LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_NCDESTROY: {
        // The last message the window gets: nothing shows the icons or uses
        // the font afterwards.
        IconHandle bigIcon(IconIn(window, kBigIconSlot));
        IconHandle smallIcon(IconIn(window, kSmallIconSlot));
        RemovePropW(window, kLookChangedProp);
        GdiFont ownedFont(reinterpret_cast<HFONT>(GetWindowLongPtrW(window, kOwnedFontSlot)));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = kExtraBytes;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = kClassName;
    return EnsureWindowClass(wc);
}

// Loads the icon in size x size pixels, sets it as kind and leaves it to the
// window (slot), which destroys the icon it held before. Not LR_SHARED: the
// shared cache hands back the first image loaded under a name whatever size
// is asked, and its icons are never freed.
void SetOwnedIcon(HWND window, HINSTANCE instance, int size, WPARAM kind, int slot)
{
    IconHandle icon(static_cast<HICON>(LoadImageW(instance, L"DEFAULT_ICON", IMAGE_ICON, size, size, 0)));
    if (!icon)
        return;
    SendMessageW(window, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon.get()));
    IconHandle previous(
        reinterpret_cast<HICON>(SetWindowLongPtrW(window, slot, reinterpret_cast<LONG_PTR>(icon.release()))));
}

// The icons in the sizes the system asks for at dpi: 32 and 16 at 96 DPI.
void SetIcons(HWND window, HINSTANCE instance, UINT dpi)
{
    SetOwnedIcon(window, instance, SystemMetricForDpi(SM_CXICON, dpi), ICON_BIG, kBigIconSlot);
    SetOwnedIcon(window, instance, SystemMetricForDpi(SM_CXSMICON, dpi), ICON_SMALL, kSmallIconSlot);
}

// The stock GUI font is made for the system DPI. At another DPI the window
// makes one of the same face, its height scaled from there; null when the
// stock font itself serves. Caller deletes.
HFONT CreateGuiFontForDpi(UINT dpi)
{
    const auto systemDpi = static_cast<int>(SystemDpi());
    if (static_cast<int>(dpi) == systemDpi)
        return nullptr;
    LOGFONTW font = {};
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font) != sizeof(font))
        return nullptr;
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), systemDpi);
    font.lfWidth = MulDiv(font.lfWidth, static_cast<int>(dpi), systemDpi);
    return CreateFontIndirectW(&font);
}

// Gives the window the GUI font for dpi (and its controls, which are then
// repainted by the caller); the font it made for an earlier DPI is deleted
// once they have the new one.
void SetGuiFont(HWND window, UINT dpi, bool toControls)
{
    GdiFont made(CreateGuiFontForDpi(dpi));
    const HGDIOBJ font = made ? static_cast<HGDIOBJ>(made.get()) : GetStockObject(DEFAULT_GUI_FONT);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (toControls)
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    GdiFont previous(reinterpret_cast<HFONT>(
        SetWindowLongPtrW(window, kOwnedFontSlot, reinterpret_cast<LONG_PTR>(made.release()))));
}

TransLabel::Settings HintSettings(UINT dpi)
{
    TransLabel::Settings label = {};
    label.font.lfHeight = ScaleForDpi(kHintFontHeight, dpi);
    label.font.lfWeight = FW_NORMAL;
    // The hint is Chinese: a face with its characters on any system, where
    // the system's own character set would give one without them.
    label.font.lfCharSet = GB2312_CHARSET;
    label.textColor = RGB(0, 0, 0);
    label.drawFlags = DT_NOCLIP | DT_LEFT | DT_WORDBREAK | DT_VCENTER;
    return label;
}

Place Scaled(const Place& place, UINT dpi)
{
    return {ScaleForDpi(place.x, dpi), ScaleForDpi(place.y, dpi), ScaleForDpi(place.width, dpi),
            ScaleForDpi(place.height, dpi)};
}

void CreateControls(HWND window, HINSTANCE instance, UINT dpi)
{
    const Place hintPlace = Scaled(kHintPlace, dpi);
    HWND hint = TransLabel::Create(window, kHintLabelId, hintPlace.x, hintPlace.y, hintPlace.width,
                                   hintPlace.height, WideFromGbk(texts::kHint).c_str(), HintSettings(dpi));
    if (hint)
        ShowWindow(hint, SW_SHOWNA);

    const auto font = static_cast<WPARAM>(GetWindowLongPtrW(window, kFontSlot));
    if (hint)
        SendMessageW(hint, WM_SETFONT, font, FALSE);
    for (const ButtonLayout& b : kButtons) {
        const Place place = Scaled(b.place, dpi);
        HWND button = CreateWindowExW(0, L"BUTTON", WideFromGbk(b.text).c_str(), kButtonStyle, place.x,
                                      place.y, place.width, place.height, window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), instance, nullptr);
        if (!button)
            continue;
        SendMessageW(button, WM_SETFONT, font, FALSE);
        // Children are inserted at the bottom; each later button goes on top,
        // so the rightmost stands highest and the label lowest.
        SetWindowPos(button, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(button, SW_SHOWNA);
    }
}

void PlaceControl(HWND window, int id, const Place& place, UINT dpi)
{
    const Place scaled = Scaled(place, dpi);
    if (HWND control = GetDlgItem(window, id))
        SetWindowPos(control, nullptr, scaled.x, scaled.y, scaled.width, scaled.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window moved to a monitor of another scale, or the scale changed: it
// takes the place the system suggests and lays itself out anew for dpi.
void OnDpiChanged(HWND window, UINT dpi, const RECT* suggested)
{
    if (dpi == 0)
        return;
    dpi = ClampDpi(dpi);
    if (suggested)
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetIcons(window, reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)), dpi);
    SetGuiFont(window, dpi, true);
    TransLabel::SetFont(GetDlgItem(window, kHintLabelId), HintSettings(dpi).font);
    PlaceControl(window, kHintLabelId, kHintPlace, dpi);
    for (const ButtonLayout& b : kButtons)
        PlaceControl(window, b.id, b.place, dpi);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// The window's outer place at dpi, centred on the primary screen.
Place CentredPlace(UINT dpi)
{
    const SIZE size = OuterSizeForDpi(dpi);
    return {(GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2, (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2,
            size.cx, size.cy};
}

} // namespace

SIZE OuterSizeForDpi(UINT dpi) { return SIZE{ScaleForDpi(kWidth, dpi), ScaleForDpi(kHeight, dpi)}; }

HWND Create(CreatedHandler onCreated, LookChangedHandler onLookChanged)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterWindowClass(instance))
        return nullptr;

    // Made hidden for the system's scale, then sized for the scale of the
    // monitor it came up on (nothing shows meanwhile). Asking the monitor
    // first took loading shcore at every start.
    const Place first = CentredPlace(SystemDpi());
    HWND window = CreateWindowExW(0, kClassName, WideFromGbk(texts::kCaption).c_str(), kStyle, first.x,
                                  first.y, first.width, first.height, nullptr, nullptr, instance, nullptr);
    if (!window)
        return nullptr;
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const bool restyle = (style & kStyle) != kStyle;
    if (restyle)
        SetWindowLongW(window, GWL_STYLE, style | kStyle);
    // The scale of the monitor the system put it on is the one it keeps.
    const UINT dpi = WindowDpi(window);
    const Place place = CentredPlace(dpi);
    RECT rect;
    GetWindowRect(window, &rect);
    if (rect.right - rect.left != place.width || rect.bottom - rect.top != place.height ||
        rect.left != place.x || rect.top != place.y)
        SetWindowPos(window, nullptr, place.x, place.y, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    // The style was written again; let the frame follow it.
    if (restyle)
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    SetIcons(window, instance, dpi);
    SetGuiFont(window, dpi, false);
    CreateControls(window, instance, dpi);
    // Focus cues show or hide as the system says for the way the program was
    // started (hidden after a mouse click where the system hides them until
    // the keyboard is used).
    SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
    if (onLookChanged)
        SetPropW(window, kLookChangedProp, reinterpret_cast<HANDLE>(onLookChanged));

    if (onCreated)
        onCreated(window);
    if (IsWindow(window))
        ShowWindow(window, SW_SHOW);
    return window;
}

void NoteFocus()
{
    HWND focus = GetFocus();
    HWND window = focus ? GetParent(focus) : nullptr;
    if (window && IsMainWindow(window))
        RememberFocus(window, focus);
}

bool TranslateKeys(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN)
        return false;
    HWND window = msg.hwnd == nullptr ? nullptr : GetAncestor(msg.hwnd, GA_ROOT);
    if (!window || !IsMainWindow(window))
        return false;
    switch (msg.wParam) {
    case VK_ESCAPE:
        SendMessageW(window, WM_CLOSE, 0, 0);
        return true;
    case VK_TAB:
        CycleFocus(window, GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    return false;
}

} // namespace MainWindow
