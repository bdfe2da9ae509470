// The main window made by the real window code inside the test process, where
// its icons, fonts and creation-complete event can be looked at directly
// (the system does not answer icon and font queries across processes here).
#include <doctest/doctest.h>

#include <oleacc.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/MainWindow.h"
#include "common/Dib.h"
#include "common/Owner.h"
#include "tests/support/TestSupport.h"

namespace {

// What OnCreated saw when MainWindow::Create called it. windowVisible starts true, so the check
// that the window was still hidden passes only if the handler really ran and saw a hidden window;
// destroyIt, set before Create, makes the handler destroy the window.
struct CreationState {
    bool called = false;
    bool windowVisible = true;
    int visibleChildren = 0;
    bool destroyIt = false;
};
// OnCreated is a plain function with no context, so it reaches the current test's record through
// this pointer. Every test sets it before calling Create and clears it afterwards; OnCreated
// dereferences it without a check.
CreationState* state = nullptr;

void OnCreated(HWND window)
{
    state->called = true;
    state->windowVisible = IsWindowVisible(window) != 0;
    // Reads each child's own WS_VISIBLE bit, because IsWindowVisible would report every child as
    // hidden while the parent itself is still hidden.
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        state->visibleChildren += (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
    // Destroying the window inside its own creation handler checks that Create does not go on to
    // show a window that is already gone.
    if (state->destroyIt)
        DestroyWindow(window);
}

// Removes every message waiting in this thread's queue without dispatching it, so nothing a
// destroyed window left queued reaches a later test's window or wait.
void DrainQuit()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// The main window, shown and in front, destroyed at the end of the scope.
struct ShownWindow final {
    // state holds this member's address for the object's whole life, which is why copying is
    // deleted.
    CreationState created;
    HWND window = nullptr;
    ShownWindow()
    {
        state = &created;
        window = MainWindow::Create(OnCreated);
        if (window)
            test::BringToForeground(window);
    }
    // Order matters: the window is destroyed first, then its leftover messages are drained, and
    // only then is state cleared, since destruction may still reach the handler's record.
    ~ShownWindow()
    {
        DestroyWindow(window);
        DrainQuit();
        state = nullptr;
    }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;
};

// Used only as a mark: any pixel that still shows this colour afterwards was not painted over.
const COLORREF kMarker = RGB(255, 0, 255);

// Sends WM_ERASEBKGND with a DC whose bitmap is all marker; true when every
// pixel is still the marker afterwards.
bool EraseLeavesPixels(HWND window)
{
    // A top-down DIB (the negative height) of 64 × 32 = 2048 pixels, read back directly through
    // bits as 32-bit words.
    const int width = 64, height = 32;
    MemoryDc dc(CreateCompatibleDC(nullptr));
    BITMAPINFO info = Dib32Info(width, -height);
    void* bits = nullptr;
    GdiBitmap bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // If any GDI object could not be made, the answer is false, so the check fails instead of
    // reading through a null bits pointer.
    if (!dc || !bitmap || !bits)
        return false;
    SelectedObject selected(dc.get(), bitmap.get());
    const RECT all = {0, 0, width, height};
    GdiBrush marker(CreateSolidBrush(kMarker));
    FillRect(dc.get(), &all, marker.get());
    // WM_ERASEBKGND carries the DC in wParam; a window that erases nothing leaves all 2048 pixels
    // magenta.
    SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0);
    // GDI may batch the fill, so the batch is flushed before the bits are read directly.
    GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i)
        if ((pixels[i] & 0xFFFFFF) != 0xFF00FFu)
            return false;
    return true;
}

// Reads what is actually on screen at the converted point through a 1 × 1 capture, so the window
// must be in front and unobscured there.
COLORREF ClientPixel(HWND window, int x, int y)
{
    POINT at = {x, y};
    ClientToScreen(window, &at);
    return test::CaptureScreen({at.x, at.y, at.x + 1, at.y + 1}).At(at.x, at.y);
}

// The window's own procedure with every message also counted here.
struct MessageCounter final {
    // The hook is a plain window procedure, so its state is static and only one counter can work
    // at a time. below keeps the previous procedure, and every message is passed on to it so the
    // window behaves as before.
    static inline WNDPROC below = nullptr;
    static inline UINT counted = 0;
    static inline int count = 0;
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == counted)
            ++count;
        return CallWindowProcA(below, window, message, wParam, lParam);
    }
    MessageCounter(HWND window, UINT message)
    {
        counted = message;
        count = 0;
        below = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageCounter::Proc)));
    }
};

// Every WM_CHANGEUISTATE sent to a window of this thread while it lives.
struct UiStateChanges final {
    // Static because the hook procedure gets no context; the constructor clears it, so each
    // instance starts with an empty list.
    static inline std::vector<WPARAM> seen;
    HHOOK hook;
    // A WH_CALLWNDPROC hook on this thread alone sees each message sent to this thread's windows
    // before their procedures run it.
    UiStateChanges() : hook(SetWindowsHookExW(WH_CALLWNDPROC, Record, nullptr, GetCurrentThreadId()))
    {
        seen.clear();
    }
    ~UiStateChanges() { UnhookWindowsHookEx(hook); }
    UiStateChanges(const UiStateChanges&) = delete;
    UiStateChanges& operator=(const UiStateChanges&) = delete;
    static LRESULT CALLBACK Record(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // Only HC_ACTION calls carry a message; lParam then points to a CWPSTRUCT.
        if (code == HC_ACTION && message->message == WM_CHANGEUISTATE)
            seen.push_back(message->wParam);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static bool Saw(WPARAM change) { return std::find(seen.begin(), seen.end(), change) != seen.end(); }
};

} // namespace

// Create calls the handler after the children are made visible but before it shows the window
// itself. After it returns, four children with WS_VISIBLE and a visible window are expected.
TEST_CASE("creation-complete runs with the controls visible and the window still hidden")
{
    CreationState s;
    state = &s;
    HWND window = MainWindow::Create(OnCreated);
    REQUIRE(window != nullptr);
    CHECK(s.called);
    CHECK_FALSE(s.windowVisible);
    CHECK(s.visibleChildren == 4);
    CHECK(IsWindowVisible(window));

    // The window and each of the three buttons answer with the stock DEFAULT_GUI_FONT.
    const LRESULT stockFont = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
    CHECK(SendMessageA(window, WM_GETFONT, 0, 0) == stockFont);
    for (int id : {MainWindow::kStartScannerButtonId, MainWindow::kCreateShortcutButtonId,
                   MainWindow::kHomePageButtonId})
        CHECK(SendMessageA(GetDlgItem(window, id), WM_GETFONT, 0, 0) == stockFont);

    HICON big = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0));
    HICON small = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0));
    REQUIRE(big != nullptr);
    REQUIRE(small != nullptr);
    // The big icon is expected at 32 × 32 and the small one at 16 × 16.
    CHECK(test::IconSize(big).cx == 32);
    CHECK(test::IconSize(big).cy == 32);
    CHECK(test::IconSize(small).cx == 16);
    CHECK(test::IconSize(small).cy == 16);

    // The queue is drained after destruction so that nothing left over from the destroyed window
    // reaches the icon checks or later tests.
    DestroyWindow(window);
    DrainQuit();
    // The window owned its icons, so they went with it.
    CHECK(big != small);
    // Distinct handles make the two checks test two icons, not one icon twice.
    CHECK_FALSE(test::IconAlive(big));
    CHECK_FALSE(test::IconAlive(small));
    state = nullptr;
}

// Create still hands back the handle it made, even though the handler has already destroyed it;
// IsWindow then reports it as gone.
TEST_CASE("a window destroyed by its creation handler is never shown")
{
    CreationState s;
    s.destroyIt = true;
    state = &s;
    HWND window = MainWindow::Create(OnCreated);
    CHECK(window != nullptr);
    CHECK(s.called);
    CHECK_FALSE(IsWindow(window));
    DrainQuit();
    state = nullptr;
}

// Neither the main window nor its hint label paints anything in WM_ERASEBKGND. Only WM_PAINT then
// gives point (5,60) the button-face colour.
TEST_CASE("the window and its label paint no background when asked to erase: nothing flickers")
{
    ShownWindow shown;
    REQUIRE(shown.window != nullptr);
    CHECK(EraseLeavesPixels(shown.window));
    CHECK(EraseLeavesPixels(GetDlgItem(shown.window, MainWindow::kHintLabelId)));
    // Painting alone gives the client area its colour.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    CHECK(test::WaitUntil([&] { return ClientPixel(shown.window, 5, 60) == face; }, 5000));
}

// Growing the window uncovers only a strip at the right or the bottom. Point (5,60) returns to the
// face colour only if the whole client area is repainted.
TEST_CASE("a resize repaints the whole client area, not only what it uncovered")
{
    const struct {
        const char* name;
        int growX, growY;
    } cases[] = {{"wider", 60, 0}, {"taller", 0, 40}};
    for (const auto& c : cases) {
        CAPTURE(c.name);
        ShownWindow shown;
        REQUIRE(shown.window != nullptr);
        HWND window = shown.window;
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        REQUIRE(test::WaitUntil([&] { return ClientPixel(window, 5, 60) == face; }, 5000));
        // A mark left of the first button, which only a repaint of the whole
        // client area removes.
        HDC dc = GetDC(window);
        // The mark is drawn straight into the window's DC and covers the probe point (5,60).
        // ValidateRect then cancels any pending repaint, so the mark stays until a real repaint
        // comes.
        const RECT mark = {2, 45, 14, 70};
        GdiBrush marker(CreateSolidBrush(kMarker));
        FillRect(dc, &mark, marker.get());
        ReleaseDC(window, dc);
        ValidateRect(window, nullptr);
        REQUIRE(test::WaitUntil([&] { return ClientPixel(window, 5, 60) == kMarker; }, 5000));

        RECT outer;
        GetWindowRect(window, &outer);
        // Grows the window by 60 pixels for "wider" and by 40 for "taller", keeping its position,
        // its z-order and the active window.
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + c.growX,
                     outer.bottom - outer.top + c.growY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        CHECK(test::WaitUntil([&] { return ClientPixel(window, 5, 60) == face; }, 5000));
    }
}

// Two clicks at one point should arrive as one WM_LBUTTONDBLCLK, which the system sends only to a
// window class that takes double clicks.
TEST_CASE("a double click in the client area reaches the window as one")
{
    ShownWindow shown;
    REQUIRE(shown.window != nullptr);
    MessageCounter doubleClicks(shown.window, WM_LBUTTONDBLCLK);
    // Kept above any window that a test without the desktop lock may show
    // meanwhile, so that both clicks land here.
    SetWindowPos(shown.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Left of the first button: the window's own client area.
    POINT at = {5, 60};
    ClientToScreen(shown.window, &at);
    // The clicks are synthesized at screen coordinates, so the test waits until that point really
    // hits this window.
    REQUIRE(test::WaitUntil([&] { return WindowFromPoint(at) == shown.window; }, 5000));
    test::ClickAt(at, 2);
    // The test waits for the first double click before checking that exactly one arrived.
    CHECK(test::WaitUntil([] { return MessageCounter::count > 0; }, 5000));
    CHECK(MessageCounter::count == 1);
}

TEST_CASE("the window takes its keyboard cues from the system at creation, and shows them once Tab is used")
{
    // The hook is installed before the window exists, so it also sees the WM_CHANGEUISTATE the
    // window receives during creation.
    UiStateChanges changes;
    ShownWindow shown;
    REQUIRE(shown.window != nullptr);
    CHECK(UiStateChanges::Saw(MAKEWPARAM(UIS_INITIALIZE, 0)));
    UiStateChanges::seen.clear();
    MSG tab = {};
    tab.hwnd = GetDlgItem(shown.window, MainWindow::kStartScannerButtonId);
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    // A hand-made WM_KEYDOWN for Tab from the first button goes through the window's key
    // translation, which should handle it (returning true) and clear UISF_HIDEFOCUS so focus cues
    // appear.
    CHECK(MainWindow::TranslateKeys(tab));
    CHECK(UiStateChanges::Saw(MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS)));
}

TEST_CASE(
    "the hint label's accessible object lives while its client holds it, and outlives its window safely")
{
    // COM must be initialised for the accessibility calls. It is released only after the inner
    // scope, once ShownWindow is gone.
    REQUIRE(SUCCEEDED(CoInitialize(nullptr)));
    {
        ShownWindow shown;
        REQUIRE(shown.window != nullptr);
        HWND label = GetDlgItem(shown.window, MainWindow::kHintLabelId);
        VARIANT self = {};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;

        IAccessible* object = nullptr;
        REQUIRE(SUCCEEDED(AccessibleObjectFromWindow(label, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                     reinterpret_cast<void**>(&object))));
        VARIANT role = {};
        CHECK(object->get_accRole(self, &role) == S_OK);
        // The label reports itself as static text.
        CHECK(role.lVal == ROLE_SYSTEM_STATICTEXT);
        // The client's reference is the only one: the label kept none.
        CHECK(object->Release() == 0u);

        // Held past its window's end, it answers that it is gone.
        REQUIRE(SUCCEEDED(AccessibleObjectFromWindow(label, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                     reinterpret_cast<void**>(&object))));
        // The object is still held after its window is destroyed. Its methods then return
        // CO_E_OBJNOTCONNECTED and leave the out values untouched, and the last Release returns 0.
        DestroyWindow(shown.window);
        BSTR name = nullptr;
        CHECK(object->get_accName(self, &name) == CO_E_OBJNOTCONNECTED);
        CHECK(name == nullptr);
        long x = 0, y = 0, width = 0, height = 0;
        CHECK(object->accLocation(&x, &y, &width, &height, self) == CO_E_OBJNOTCONNECTED);
        CHECK(object->Release() == 0u);
    }
    CoUninitialize();
}
