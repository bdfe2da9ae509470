// The main window's keys, pressed through the system's input queue.
#include <doctest/doctest.h>

#include <string>

#include "app/MainWindow.h"
#include "appearance/WindowShadow.h"
#include "tests/support/TestSupport.h"

namespace {

const int kStart = MainWindow::kStartScannerButtonId, kShortcut = MainWindow::kCreateShortcutButtonId,
          kHome = MainWindow::kHomePageButtonId;

HWND FocusOf(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

int FocusedId(HWND window)
{
    HWND focus = FocusOf(window);
    return focus && GetParent(focus) == window ? GetDlgCtrlID(focus) : 0;
}

// Waits until the focus rests on id; the program handles input asynchronously.
bool FocusBecomes(HWND window, int id)
{
    return test::WaitUntil([&] { return FocusedId(window) == id; }, 2000);
}

} // namespace

TEST_CASE("Tab and Shift+Tab cycle the buttons; Enter does nothing; Space clicks")
{
    test::RunningProgram run = test::StartProgram("keys");
    REQUIRE(run.window != nullptr);
    // A stand-in wizard beside the program shows whether anything got clicked.
    REQUIRE(!test::CopyFromBin("stub_recorder.exe", run.folder.Path(), "wiaacmgr.exe").empty());
    REQUIRE(test::BringToForeground(run.window));
    REQUIRE(FocusBecomes(run.window, kStart));

    for (int expected : {kShortcut, kHome, kStart, kShortcut}) {
        test::PressKeys({VK_TAB});
        CHECK(FocusBecomes(run.window, expected));
    }
    for (int expected : {kStart, kHome, kShortcut}) {
        test::PressKeys({VK_SHIFT, VK_TAB});
        CHECK(FocusBecomes(run.window, expected));
    }
    // The hint label never takes the focus.
    CHECK(FocusedId(run.window) != MainWindow::kHintLabelId);

    test::PressKeys({VK_SHIFT, VK_TAB}); // back to the wizard button
    REQUIRE(FocusBecomes(run.window, kStart));
    for (WORD key : {VK_RETURN, VK_F1, VK_RIGHT, VK_DOWN, VK_LEFT})
        test::PressKeys({key});
    // A key that clicked would start the stand-in wizard, whose log shows
    // within a second here.
    test::PumpFor(1200);
    CHECK(FocusedId(run.window) == kStart);
    CHECK_FALSE(test::FileExists(run.folder.Path() + "\\wiaacmgr.exe.log"));
    CHECK(run.process.Running());
    // Nothing new appeared: no help, no message box.
    int visible = 0;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == run.process.Id() && IsWindowVisible(w) &&
            test::ClassName(w) != test::Utf8(WindowShadow::kClassName))
            ++visible;
    }
    CHECK(visible == 1);

    test::PressKeys({VK_SPACE});
    CHECK(test::WaitUntil([&] { return test::FileExists(run.folder.Path() + "\\wiaacmgr.exe.log"); }, 5000));

    PostMessageA(run.window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0);
}

TEST_CASE("Esc ends the program with exit code 0 whichever button has the focus")
{
    for (int tabs = 0; tabs < 3; ++tabs) {
        CAPTURE(tabs);
        test::RunningProgram run = test::StartProgram("esc");
        REQUIRE(run.window != nullptr);
        REQUIRE(test::BringToForeground(run.window));
        REQUIRE(FocusBecomes(run.window, kStart));
        for (int i = 0; i < tabs; ++i)
            test::PressKeys({VK_TAB});
        const int tabOrder[] = {kStart, kShortcut, kHome};
        CHECK(FocusBecomes(run.window, tabOrder[tabs]));
        test::PressKeys({VK_ESCAPE});
        CHECK(run.process.Wait(10000) == 0);
    }
}
