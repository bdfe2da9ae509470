// The running program as assistive technology and the keyboard reach it from
// outside: what an accessibility client reads of each control, the focus
// across a minimise and a restore, and the focus cue following the system's
// keyboard cues.
#include <doctest/doctest.h>

#include <windows.h>
#include <oleacc.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/MainWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/velmor/SkinTestSupport.h"

namespace {

// Short names for the three buttons' control ids, used in the tables and focus checks below.
const int kStart = MainWindow::kStartScannerButtonId, kShortcut = MainWindow::kCreateShortcutButtonId,
          kHome = MainWindow::kHomePageButtonId;

// The thread's COM apartment, for as long as it lives.
struct Apartment final {
    Apartment() { CoInitialize(nullptr); }
    ~Apartment() { CoUninitialize(); }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
};

// Every field keeps its default when the object or a property cannot be read, so a failed read
// shows up as a failed check. found holds the HRESULT of AccessibleObjectFromWindow.
struct Reading {
    HRESULT found = E_FAIL;
    long role = 0;
    std::string name;
    long state = 0;
    RECT location = {};
};

// What a client reads of window's client object, through the system's
// AccessibleObjectFromWindow.
Reading Read(HWND window)
{
    Reading reading;
    IAccessible* object = nullptr;
    // OBJID_CLIENT is a negative constant, cast to the DWORD the call takes. This asks for the
    // window's client object, not its frame.
    reading.found = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                               reinterpret_cast<void**>(&object));
    if (FAILED(reading.found) || !object)
        return reading;
    // CHILDID_SELF asks about the object itself rather than one of its children.
    VARIANT self = {};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT value = {};
    // Role and state are kept only when they come back as VT_I4. VariantClear between the calls
    // frees whatever the previous call left in value before value is reused.
    if (SUCCEEDED(object->get_accRole(self, &value)) && value.vt == VT_I4)
        reading.role = value.lVal;
    VariantClear(&value);
    if (SUCCEEDED(object->get_accState(self, &value)) && value.vt == VT_I4)
        reading.state = value.lVal;
    VariantClear(&value);
    BSTR name = nullptr;
    if (SUCCEEDED(object->get_accName(self, &name)) && name)
        reading.name = test::Utf8(name);
    SysFreeString(name);
    long x = 0, y = 0, width = 0, height = 0;
    // accLocation gives left, top, width and height in screen coordinates. As a RECT they compare
    // directly with GetWindowRect.
    if (SUCCEEDED(object->accLocation(&x, &y, &width, &height, self)))
        reading.location = RECT{x, y, x + width, y + height};
    // Releases the one reference that AccessibleObjectFromWindow handed over.
    object->Release();
    return reading;
}

RECT WindowRectOf(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

// Reads the focus of the window's own GUI thread, which belongs to another process. A control
// counts only when it is a direct child of window; any other focus gives 0.
int FocusedId(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus && GetParent(info.hwndFocus) == window ? GetDlgCtrlID(info.hwndFocus) : 0;
}

bool FocusBecomes(HWND window, int id)
{
    // Polls for up to 3000 ms, because focus changes arrive asynchronously in the other process.
    return test::WaitUntil([&] { return FocusedId(window) == id; }, 3000);
}

} // namespace

TEST_CASE("an accessibility client reads each control as what it is")
{
    // COM must stay initialised for every Read in this case, so the apartment comes first.
    Apartment apartment;
    test::RunningProgram run = test::StartProgram("a11y");
    REQUIRE(run.window != nullptr);
    HWND hint = GetDlgItem(run.window, MainWindow::kHintLabelId);

    // The hint label must read as read-only, visible static text whose location equals its window
    // rectangle on screen.
    const Reading label = Read(hint);
    REQUIRE(SUCCEEDED(label.found));
    CHECK(label.role == ROLE_SYSTEM_STATICTEXT);
    CHECK(label.name == "可以在安装了扫描仪的电脑上Tamvoril，不用再到处找了！");
    CHECK((label.state & STATE_SYSTEM_READONLY) != 0);
    CHECK((label.state & STATE_SYSTEM_INVISIBLE) == 0);
    const RECT labelRect = WindowRectOf(hint);
    CHECK(EqualRect(&label.location, &labelRect));
    // Logs what was read, so a failing run shows the actual role, state and size.
    MESSAGE("hint label: role " << label.role << ", name \"" << label.name << "\", state " << label.state
                                << ", at " << label.location.left << "," << label.location.top << " "
                                << label.location.right - label.location.left << "x"
                                << label.location.bottom - label.location.top);

    const struct {
        int id;
        const char* name;
    } buttons[] = {{kStart, "启动扫描仪"}, {kShortcut, "创建快捷方式"}, {kHome, "官网"}};
    // For each button, the name a client reads must equal the button's text.
    for (const auto& b : buttons) {
        CAPTURE(b.id);
        const Reading button = Read(GetDlgItem(run.window, b.id));
        REQUIRE(SUCCEEDED(button.found));
        CHECK(button.name == b.name);
        MESSAGE("button: role " << button.role << ", name \"" << button.name << "\", state " << button.state);
    }

    // Every case ends the same way: a posted close, then exit code 0 within 10 seconds.
    PostMessageW(run.window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0u);
}

TEST_CASE("a title bar query from another process, which Wine hands over unmarshalled, harms nothing")
{
    test::RunningProgram run = test::StartProgram("titlebar");
    REQUIRE(run.window != nullptr);
    // Windows marshals this message's structure between processes; Wine
    // passes the address as it is, which in the program names its own memory.
    TITLEBARINFOEX info = {};
    info.cbSize = sizeof(info);
    // Twenty sends of an address taken from this test's memory. Each send must answer 0 and leave
    // the program running.
    for (int i = 0; i < 20; ++i)
        CHECK(SendMessageW(run.window, WM_GETTITLEBARINFOEX, 0, reinterpret_cast<LPARAM>(&info)) == 0);
    // An address that names nothing there: not even read.
    CHECK(SendMessageW(run.window, WM_GETTITLEBARINFOEX, 0, 16) == 0);
    // An address that names the program's own memory, holding what a caller
    // would have put there: left as it was.
    HANDLE process = run.process.Handle();
    // Memory allocated inside the program holds a copy of the structure, so this address is valid
    // there.
    void* theirs = VirtualAllocEx(process, nullptr, sizeof(info), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    REQUIRE(theirs != nullptr);
    REQUIRE(WriteProcessMemory(process, theirs, &info, sizeof(info), nullptr));
    CHECK(SendMessageW(run.window, WM_GETTITLEBARINFOEX, 0, reinterpret_cast<LPARAM>(theirs)) == 0);
    TITLEBARINFOEX after = {};
    REQUIRE(ReadProcessMemory(process, theirs, &after, sizeof(after), nullptr));
    // The program's copy must be byte for byte what was written.
    CHECK(std::memcmp(&after, &info, sizeof(info)) == 0);
    VirtualFreeEx(process, theirs, 0, MEM_RELEASE);
    // The local structure was never filled in either, so its title bar's right edge is still 0.
    CHECK(info.rcTitleBar.right == 0);
    DWORD_PTR answer = 0;
    // WM_NULL with SMTO_ABORTIFHUNG fails if the program has stopped answering messages.
    CHECK(SendMessageTimeoutW(run.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0);
    CHECK(run.process.Running());
    PostMessageW(run.window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0u);
}

TEST_CASE("the focus comes back to the control that had it, however the window was restored or reactivated")
{
    test::RunningProgram run = test::StartProgram("focus");
    REQUIRE(run.window != nullptr);
    HWND window = run.window;
    REQUIRE(test::BringToForeground(window));
    // Focus starts on the start button; two Tabs move it to the home page button. This checks that
    // focus comes back to the last control rather than to the first.
    REQUIRE(FocusBecomes(window, kStart));
    test::PressKeys({VK_TAB});
    test::PressKeys({VK_TAB});
    REQUIRE(FocusBecomes(window, kHome));

    auto minimiseByItsBox = [&] { PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0); };
    auto minimiseFromOutside = [&] { ShowWindow(window, SW_MINIMIZE); };
    // A second instance started from the program's folder must exit with 0 within 20 seconds. The
    // loop then expects the first window to be restored and in front.
    auto restoreBySecondStart = [&] {
        test::Process second;
        REQUIRE(second.Start(run.folder.Path() + "\\Tamvoril.exe", "", run.folder.Path()));
        CHECK(second.Wait(20000) == 0u);
    };
    auto restoreByItsButton = [&] { PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0); };
    auto restoreFromOutside = [&] {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    };
    const struct {
        const char* how;
        std::function<void()> minimise, restore;
    } ways[] = {
        {"minimised by its box, restored by a second start", minimiseByItsBox, restoreBySecondStart},
        {"minimised by its box, restored by its button", minimiseByItsBox, restoreByItsButton},
        {"minimised from outside, restored from outside", minimiseFromOutside, restoreFromOutside},
        {"minimised from outside, restored by a second start", minimiseFromOutside, restoreBySecondStart},
    };
    for (const auto& way : ways) {
        const std::string how = way.how;
        CAPTURE(how);
        way.minimise();
        // Waits until the window is actually minimised, so the restore acts on a minimised window.
        REQUIRE(test::WaitUntil([&] { return IsIconic(window) != FALSE; }, 5000));
        way.restore();
        REQUIRE(test::WaitUntil([&] { return !IsIconic(window) && GetForegroundWindow() == window; }, 10000));
        // After each way of minimising and restoring, focus must come back to the home page
        // button.
        CHECK(FocusBecomes(window, kHome));
    }

    // Another window activated, then the program again.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    // Activation that moves to another window and back, with no minimise, must also bring focus
    // back to the home page button.
    REQUIRE(test::BringToForeground(other));
    REQUIRE(test::BringToForeground(window));
    CHECK(FocusBecomes(window, kHome));
    DestroyWindow(other);

    PostMessageW(window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0u);
}

TEST_CASE("the focused button shows the focus cue, and the cue moves with the keyboard's focus")
{
    // Wine keeps no keyboard cue state of its own (WM_QUERYUISTATE answers 0
    // whatever is set), so cues show throughout here; the skin's test tells
    // the hidden state apart.
    test::RunningProgram run = test::StartProgram("cue");
    REQUIRE(run.window != nullptr);
    HWND window = run.window;
    SetCursorPos(5, 5);
    REQUIRE(test::BringToForeground(window));
    REQUIRE(FocusBecomes(window, kStart));
    HWND start = GetDlgItem(window, kStart), shortcut = GetDlgItem(window, kShortcut);
    // More than 20 ring pixels counts as the cue showing, and 0 as none. The wait allows for
    // asynchronous painting.
    CHECK(test::WaitUntil([&] { return skintest::FocusRingPixels(start) > 20; }, 3000));
    CHECK(skintest::FocusRingPixels(shortcut) == 0);

    // Tab moves focus from the start button to the shortcut button. The ring must appear on the
    // shortcut button and leave the start button.
    test::PressKeys({VK_TAB});
    REQUIRE(FocusBecomes(window, kShortcut));
    CHECK(test::WaitUntil([&] { return skintest::FocusRingPixels(shortcut) > 20; }, 3000));
    CHECK(skintest::FocusRingPixels(start) == 0);

    PostMessageW(window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0u);
}
