// The main window made by the real window code inside the test process, where
// its icons, fonts and creation-complete event can be looked at directly
// (the system does not answer icon and font queries across processes here).
#include <doctest/doctest.h>

#include "app/MainWindow.h"
#include "tests/support/TestSupport.h"

namespace {

struct CreationState {
    bool called = false;
    bool windowVisible = true;
    int visibleChildren = 0;
    bool destroyIt = false;
};
CreationState* state = nullptr;

void OnCreated(HWND window)
{
    state->called = true;
    state->windowVisible = IsWindowVisible(window) != 0;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        state->visibleChildren += (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
    if (state->destroyIt)
        DestroyWindow(window);
}

SIZE IconSize(HICON icon)
{
    ICONINFO info = {};
    SIZE size = {0, 0};
    if (!GetIconInfo(icon, &info))
        return size;
    BITMAP bitmap = {};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    size.cx = bitmap.bmWidth;
    size.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return size;
}

// True while icon is a live icon handle.
bool IconAlive(HICON icon)
{
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info))
        return false;
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return true;
}

void DrainQuit()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace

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

    const LRESULT stockFont = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
    CHECK(SendMessageA(window, WM_GETFONT, 0, 0) == stockFont);
    for (int id : {MainWindow::kStartScannerButtonId, MainWindow::kCreateShortcutButtonId,
                   MainWindow::kHomePageButtonId})
        CHECK(SendMessageA(GetDlgItem(window, id), WM_GETFONT, 0, 0) == stockFont);

    HICON big = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0));
    HICON small = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0));
    REQUIRE(big != nullptr);
    REQUIRE(small != nullptr);
    CHECK(IconSize(big).cx == 32);
    CHECK(IconSize(big).cy == 32);
    CHECK(IconSize(small).cx == 16);
    CHECK(IconSize(small).cy == 16);

    // The class paints its own background: no class brush, no class icon.
    CHECK(GetClassLongPtrA(window, GCLP_HBRBACKGROUND) ==
          reinterpret_cast<ULONG_PTR>(GetStockObject(NULL_BRUSH)));
    CHECK(GetClassLongPtrA(window, GCLP_HICON) == 0);
    CHECK((GetClassLongA(window, GCL_STYLE) & (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS)) ==
          (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS));
    HWND label = GetDlgItem(window, MainWindow::kHintLabelId);
    CHECK((GetClassLongA(label, GCL_STYLE) & (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS)) ==
          (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS));
    CHECK(GetClassLongPtrA(label, GCLP_HBRBACKGROUND) ==
          reinterpret_cast<ULONG_PTR>(GetStockObject(NULL_BRUSH)));

    DestroyWindow(window);
    DrainQuit();
    // The window owned its icons, so they went with it.
    CHECK(big != small);
    CHECK_FALSE(IconAlive(big));
    CHECK_FALSE(IconAlive(small));
    state = nullptr;
}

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
