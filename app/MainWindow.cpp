// The main window: its class, layout, painting, focus and keyboard.
#include "app/MainWindow.h"

#include "app/ScannerCommands.h"
#include "app/Texts.h"
#include "app/TransLabel.h"
#include "common/Owner.h"
#include "common/WindowClass.h"

namespace MainWindow {
namespace {

constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | BS_PUSHBUTTON |
                               BS_CENTER | BS_VCENTER | BS_MULTILINE;

struct ButtonLayout {
    int id;
    int x, y, width, height;
    const char* text;
};

// Left to right, which is also the tab order.
const ButtonLayout kButtons[] = {
    {kStartScannerButtonId, 20, 40, 75, 35, texts::kStartScanner},
    {kCreateShortcutButtonId, 110, 40, 80, 35, texts::kCreateShortcut},
    {kHomePageButtonId, 215, 40, 40, 35, texts::kHomePage},
};

// Window extra bytes: the font given by WM_SETFONT; the button that had the
// focus when the window was last deactivated, so focus comes back to it; and
// the two icons the window owns, destroyed once it is gone.
constexpr int kFontSlot = 0;
constexpr int kFocusSlot = sizeof(LONG_PTR);
constexpr int kBigIconSlot = 2 * sizeof(LONG_PTR);
constexpr int kSmallIconSlot = 3 * sizeof(LONG_PTR);
constexpr int kExtraBytes = 4 * sizeof(LONG_PTR);

// The look-changed handler, kept with the window that raises it.
constexpr char kLookChangedProp[] = "Tamvoril.LookChanged";

void RaiseLookChanged(HWND window)
{
    if (auto handler = reinterpret_cast<LookChangedHandler>(GetPropA(window, kLookChangedProp)))
        handler(window);
}

// The setting change that says the app mode (light or dark) may have changed.
bool IsAppModeChange(LPARAM lParam)
{
    const char* area = reinterpret_cast<const char*>(lParam);
    return area && lstrcmpiA(area, "ImmersiveColorSet") == 0;
}

HICON IconIn(HWND window, int slot) { return reinterpret_cast<HICON>(GetWindowLongPtrA(window, slot)); }

HWND RememberedFocus(HWND window) { return reinterpret_cast<HWND>(GetWindowLongPtrA(window, kFocusSlot)); }

void RememberFocus(HWND window, HWND focus)
{
    if (focus && GetParent(focus) == window)
        SetWindowLongPtrA(window, kFocusSlot, reinterpret_cast<LONG_PTR>(focus));
}

bool Focusable(HWND control)
{
    return control && IsWindowVisible(control) && IsWindowEnabled(control) &&
           (GetWindowLongA(control, GWL_STYLE) & WS_TABSTOP);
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
            return;
        }
    }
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
        SetWindowLongPtrA(window, kFontSlot, static_cast<LONG_PTR>(wParam));
        return 0;
    case WM_GETFONT:
        return GetWindowLongPtrA(window, kFontSlot);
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
    case WM_NCDESTROY: {
        // The last message the window gets: nothing shows the icons afterwards.
        IconHandle bigIcon(IconIn(window, kBigIconSlot));
        IconHandle smallIcon(IconIn(window, kSmallIconSlot));
        RemovePropA(window, kLookChangedProp);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = kExtraBytes;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = kClassName;
    return EnsureWindowClass(wc);
}

// Loads the icon in size x size pixels, sets it as kind and leaves it to the
// window (slot). Not LR_SHARED: the shared cache hands back the first image
// loaded under a name whatever size is asked, and its icons are never freed.
void SetOwnedIcon(HWND window, HINSTANCE instance, int size, WPARAM kind, int slot)
{
    IconHandle icon(static_cast<HICON>(LoadImageA(instance, "DEFAULT_ICON", IMAGE_ICON, size, size, 0)));
    if (!icon)
        return;
    SendMessageA(window, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon.get()));
    SetWindowLongPtrA(window, slot, reinterpret_cast<LONG_PTR>(icon.release()));
}

void SetIconsAndFont(HWND window, HINSTANCE instance)
{
    SetOwnedIcon(window, instance, 32, ICON_BIG, kBigIconSlot);
    SetOwnedIcon(window, instance, 16, ICON_SMALL, kSmallIconSlot);
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

void CreateControls(HWND window, HINSTANCE instance)
{
    TransLabel::Settings label = {};
    label.font.lfHeight = -16;
    label.font.lfWeight = FW_NORMAL;
    label.textColor = RGB(0, 0, 0);
    label.drawFlags = DT_NOCLIP | DT_LEFT | DT_WORDBREAK | DT_VCENTER;
    HWND hint = TransLabel::Create(window, kHintLabelId, 15, 2, 250, 38, texts::kHint, label);
    if (hint)
        ShowWindow(hint, SW_SHOWNA);

    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    for (const ButtonLayout& b : kButtons) {
        HWND button = CreateWindowExA(0, "BUTTON", b.text, kButtonStyle, b.x, b.y, b.width, b.height, window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), instance, nullptr);
        if (!button)
            continue;
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Children are inserted at the bottom; each later button goes on top,
        // so the rightmost stands highest and the label lowest.
        SetWindowPos(button, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(button, SW_SHOWNA);
    }
}

} // namespace

HWND Create(CreatedHandler onCreated, LookChangedHandler onLookChanged)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!RegisterWindowClass(instance))
        return nullptr;

    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    HWND window = CreateWindowExA(0, kClassName, texts::kCaption, kStyle, x, y, kWidth, kHeight, nullptr,
                                  nullptr, instance, nullptr);
    if (!window)
        return nullptr;
    SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | kStyle);
    RECT rect;
    GetWindowRect(window, &rect);
    if (rect.right - rect.left != kWidth || rect.bottom - rect.top != kHeight || rect.left != x ||
        rect.top != y)
        SetWindowPos(window, nullptr, x, y, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // The style was written again; let the frame follow it.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    SetIconsAndFont(window, instance);
    CreateControls(window, instance);
    if (onLookChanged)
        SetPropA(window, kLookChangedProp, reinterpret_cast<HANDLE>(onLookChanged));

    if (onCreated)
        onCreated(window);
    if (IsWindow(window))
        ShowWindow(window, SW_SHOW);
    return window;
}

bool TranslateKeys(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN)
        return false;
    HWND window = msg.hwnd == nullptr ? nullptr : GetAncestor(msg.hwnd, GA_ROOT);
    if (!window)
        return false;
    char className[16] = {};
    GetClassNameA(window, className, sizeof(className));
    if (lstrcmpA(className, kClassName) != 0)
        return false;
    switch (msg.wParam) {
    case VK_ESCAPE:
        SendMessageA(window, WM_CLOSE, 0, 0);
        return true;
    case VK_TAB:
        CycleFocus(window, GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    return false;
}

} // namespace MainWindow
