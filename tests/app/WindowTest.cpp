// The main window as the running program shows it: class, caption, size and
// place, styles, the four children and their stacking order, icons, hint text.
#include <doctest/doctest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "tests/support/TestSupport.h"

namespace {

// The texts, and the class name other processes see, are written out byte for
// byte: the point is that the window shows exactly these.
const char kCaption[] = "Tamvoril 制作：Oskavel";
const char kHint[] = "可以在安装了扫描仪的电脑上Tamvoril，不用再到处找了！";

struct ChildExpectation {
    const char* className; // null: the label's own class, not "Button"
    int x, y, width, height;
    std::string text;
    DWORD style;
};

RECT ClientRectOf(HWND child)
{
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool IsDark(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 200; }

} // namespace

TEST_CASE("the main window as shown")
{
    test::RunningProgram run = test::StartProgram("window");
    REQUIRE(run.window != nullptr);
    HWND window = run.window;

    CHECK(test::ClassName(window) == "WTWindow");
    CHECK(test::WindowText(window) == kCaption);
    CHECK(GetParent(window) == nullptr);
    CHECK(GetWindow(window, GW_OWNER) == nullptr);

    RECT rect;
    GetWindowRect(window, &rect);
    CHECK(rect.right - rect.left == 300);
    CHECK(rect.bottom - rect.top == 115);
    CHECK(rect.left == (GetSystemMetrics(SM_CXSCREEN) - 300) / 2);
    CHECK(rect.top == (GetSystemMetrics(SM_CYSCREEN) - 115) / 2);

    const LONG style = GetWindowLongA(window, GWL_STYLE);
    for (LONG bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_CLIPCHILDREN})
        CHECK((style & bit) == bit);
    CHECK((style & WS_MAXIMIZEBOX) == 0);
    CHECK((style & (WS_CHILD | WS_POPUP)) == 0);
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    // The system adds the edge bit to captioned windows and the skin makes the
    // window layered; nothing else may be set.
    CHECK((exStyle & ~(WS_EX_WINDOWEDGE | WS_EX_LAYERED)) == 0);
    CHECK((exStyle & WS_EX_TOPMOST) == 0);

    SUBCASE("children, top of the stack first")
    {
        const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | BS_PUSHBUTTON |
                                  BS_CENTER | BS_VCENTER | BS_MULTILINE;
        const std::vector<ChildExpectation> expected = {
            {"Button", 215, 40, 40, 35, "官网", buttonStyle},
            {"Button", 110, 40, 80, 35, "创建快捷方式", buttonStyle},
            {"Button", 20, 40, 75, 35, "启动扫描仪", buttonStyle},
            {nullptr, 15, 2, 250, 38, kHint, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS},
        };
        std::vector<HWND> children;
        for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            children.push_back(c);
        REQUIRE(children.size() == expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            CAPTURE(i);
            const ChildExpectation& e = expected[i];
            HWND c = children[i];
            if (e.className)
                CHECK(test::ClassName(c) == e.className);
            else
                CHECK(test::ClassName(c) != "Button");
            RECT r = ClientRectOf(c);
            CHECK(r.left == e.x);
            CHECK(r.top == e.y);
            CHECK(r.right - r.left == e.width);
            CHECK(r.bottom - r.top == e.height);
            CHECK(test::WindowText(c) == e.text);
            // BS_PUSHBUTTON is 0: a default button would show as BS_DEFPUSHBUTTON.
            CHECK((GetWindowLongA(c, GWL_STYLE) & 0xFFFF0FFF) == (e.style & 0xFFFF0FFF));
            CHECK((GetWindowLongA(c, GWL_STYLE) & 0x0F) == (e.style & 0x0F));
            CHECK(IsWindowEnabled(c));
        }
        CHECK((GetWindowLongA(children[3], GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0);
    }

    SUBCASE("the hint is black text on the window's own background, wrapped at the label")
    {
        RECT client;
        GetClientRect(window, &client);
        POINT origin = {0, 0};
        ClientToScreen(window, &origin);
        RECT area = {origin.x, origin.y, origin.x + client.right, origin.y + 40};
        // The label paints after the window: wait until text shows and the
        // area has stopped changing.
        test::ScreenPixels shot;
        test::WaitUntil(
            [&] {
                test::ScreenPixels now = test::CaptureScreen(area);
                const bool settled = !now.pixels.empty() && now.pixels == shot.pixels &&
                                     std::any_of(now.pixels.begin(), now.pixels.end(), IsDark);
                shot = std::move(now);
                return settled;
            },
            10000);
        REQUIRE(!shot.pixels.empty());
        // Background sample: left of the label, inside the client area.
        const COLORREF background = shot.At(origin.x + 5, origin.y + 20);
        CHECK_FALSE(IsDark(background));
        int dark = 0, other = 0, darkBeyondEdge = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < client.right; ++x) {
                COLORREF c = shot.At(origin.x + x, origin.y + y);
                if (IsDark(c)) {
                    ++dark;
                    if (x >= 265 || x < 15)
                        ++darkBeyondEdge;
                } else if (c == background) {
                } else {
                    ++other; // anti-aliased edges of letters
                }
            }
        CHECK(dark > 200);
        CHECK(darkBeyondEdge == 0);
        // No box of its own: most of the label's area is the window's background.
        CHECK(dark + other < 250 * 38 / 2);
        // The text starts at the label's top left and wraps onto a second line.
        bool firstLine = false, secondLine = false;
        for (int x = 15; x < 40; ++x)
            for (int y = 2; y < 20; ++y)
                firstLine |= IsDark(shot.At(origin.x + x, origin.y + y));
        for (int x = 15; x < 265; ++x)
            for (int y = 22; y < 40; ++y)
                secondLine |= IsDark(shot.At(origin.x + x, origin.y + y));
        CHECK(firstLine);
        CHECK(secondLine);
    }

    SUBCASE("resizing by the frame leaves the controls where they are")
    {
        HWND start = GetDlgItem(window, MainWindow::kStartScannerButtonId);
        RECT before = ClientRectOf(start);
        SetWindowPos(window, nullptr, 0, 0, 420, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        REQUIRE(test::WaitUntil(
            [&] {
                RECT now;
                GetWindowRect(window, &now);
                return now.right - now.left == 420 && now.bottom - now.top == 200;
            },
            5000));
        // Controls laid out anew would move while the window handles the
        // resize, or from a message it posts itself: 200 ms lets that run.
        test::PumpFor(200);
        RECT after = ClientRectOf(start);
        CHECK(EqualRect(&before, &after));
        CHECK(IsWindow(window));
    }

    PostMessageA(window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0);
}
