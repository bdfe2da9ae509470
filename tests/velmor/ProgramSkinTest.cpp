// The real program, dressed at start-up: opacity, skin colours on screen, and
// its caption glyphs and buttons driven by real mouse input.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/MainWindow.h"
#include "resources/skin/SkinData.h"
#include "tests/support/TestSupport.h"
#include "tests/velmor/SkinTestSupport.h"
#include "velmor/SkinFormat.h"

namespace {

using skintest::BuiltInValues;
using skintest::MouseAt;
using skintest::MoveMouse;
using skintest::Near;
using skintest::ScreenPixel;

void Click(int x, int y)
{
    MouseAt(x, y, 0);
    MouseAt(x, y, MOUSEEVENTF_LEFTDOWN);
    MouseAt(x, y, MOUSEEVENTF_LEFTUP);
}

// The running program and the places on screen a user would aim at.
struct RunningProgram final {
    test::ScratchFolder folder{"skin"};
    test::Process process;
    HWND window = nullptr;
    RECT outer = {};
    POINT client = {};
    velmor::Skin skin = BuiltInValues();

    RunningProgram()
    {
        std::string exe = test::CopyProgramTo(folder.Path());
        REQUIRE(process.Start(exe, "", folder.Path()));
        window = test::WaitForTopWindow(process.Id(), MainWindow::kClassName, 15000);
        REQUIRE(window != nullptr);
        test::BringToForeground(window);
        GetWindowRect(window, &outer);
        ClientToScreen(window, &client);
        // Dressed and painted: the skin's colours show in the caption, the
        // client area and on the face of the third button.
        test::WaitUntil(
            [&] {
                const COLORREF caption = ScreenPixel(
                    CloseBox().x - 2 * skin.metrics[velmor::MetricGlyphBoxWidth], CaptionMiddle());
                return (Near(caption, skin.colors[velmor::ColorCaptionBack]) ||
                        Near(caption, skin.colors[velmor::ColorCaptionBackInactive])) &&
                       Near(ScreenPixel(client.x + 5, client.y + 80), skin.colors[velmor::ColorClientBack]) &&
                       Near(ScreenPixel(client.x + 215 + 4, client.y + 57),
                            skin.colors[velmor::ColorButtonFace]);
            },
            10000);
    }
    int CaptionMiddle() const { return (outer.top + client.y) / 2; }
    POINT CloseBox() const
    {
        return {outer.right - skin.metrics[velmor::MetricFrameWidth] -
                    skin.metrics[velmor::MetricGlyphBoxWidth] / 2,
                CaptionMiddle()};
    }
    POINT MinimizeBox() const
    {
        POINT close = CloseBox();
        return {close.x - skin.metrics[velmor::MetricGlyphBoxWidth], close.y};
    }
};

} // namespace

TEST_CASE("after start-up the main window is 240/255 opaque and painted in the skin")
{
    RunningProgram program;
    BYTE alpha = 0;
    DWORD flags = 0;
    CHECK((GetWindowLongA(program.window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0);
    REQUIRE(GetLayeredWindowAttributes(program.window, nullptr, &alpha, &flags));
    CHECK(alpha == 240);
    CHECK((flags & LWA_ALPHA) != 0);

    // Still the fixed layout: the skin changed neither size nor client area.
    CHECK(program.outer.right - program.outer.left == 300);
    CHECK(program.outer.bottom - program.outer.top == 115);

    const bool active = GetForegroundWindow() == program.window;
    const COLORREF captionBack =
        program.skin.colors[active ? velmor::ColorCaptionBack : velmor::ColorCaptionBackInactive];
    const int beforeBoxes = program.MinimizeBox().x - program.skin.metrics[velmor::MetricGlyphBoxWidth];
    CHECK(Near(ScreenPixel(beforeBoxes, program.CaptionMiddle()), captionBack));
    // Client background below the buttons, around the hint label's text.
    CHECK(Near(ScreenPixel(program.client.x + 5, program.client.y + 80),
               program.skin.colors[velmor::ColorClientBack]));
    CHECK(Near(ScreenPixel(program.client.x + 268, program.client.y + 10),
               program.skin.colors[velmor::ColorClientBack]));
    // The third button ("官网") shows the skin's face colour at its left edge.
    CHECK(Near(ScreenPixel(program.client.x + 215 + 4, program.client.y + 57),
               program.skin.colors[velmor::ColorButtonFace]));

    // The close box lights up under the mouse.
    POINT close = program.CloseBox();
    MoveMouse(close.x + 8, close.y - 4);
    const COLORREF hover = program.skin.colors[velmor::ColorCloseHoverBack];
    CHECK(test::WaitUntil([&] { return Near(ScreenPixel(close.x + 10, close.y - 5), hover); }, 2000));
    MoveMouse(program.client.x + 150, program.client.y + 85);
    CHECK(test::WaitUntil([&] { return Near(ScreenPixel(close.x + 10, close.y - 5), captionBack); }, 2000));
}

TEST_CASE("the minimise and close glyphs work by mouse; close ends the program with 0")
{
    RunningProgram program;
    POINT minimize = program.MinimizeBox();
    Click(minimize.x, minimize.y);
    CHECK(test::WaitUntil([&] { return IsIconic(program.window) != FALSE; }, 3000));

    ShowWindow(program.window, SW_RESTORE);
    test::WaitUntil([&] { return !IsIconic(program.window); }, 5000);
    REQUIRE_FALSE(IsIconic(program.window));
    test::BringToForeground(program.window);

    // Pressing on the close box and leaving it before release does nothing.
    POINT close = program.CloseBox();
    MouseAt(close.x, close.y, 0);
    MouseAt(close.x, close.y, MOUSEEVENTF_LEFTDOWN);
    MouseAt(program.client.x + 150, program.client.y + 85, 0);
    MouseAt(program.client.x + 150, program.client.y + 85, MOUSEEVENTF_LEFTUP);
    // A close on the release would be on its way by now: the program handles
    // the release within milliseconds of its coming back from the X server.
    test::PumpFor(200);
    CHECK(IsWindow(program.window));
    CHECK(program.process.Running());

    Click(close.x, close.y);
    CHECK(program.process.Wait(5000) == 0u);
}

TEST_CASE("the dressed buttons still run their commands, and Esc still ends the program")
{
    RunningProgram program;
    // "创建快捷方式" at 110,40 80x35 in the client area.
    Click(program.client.x + 150, program.client.y + 57);
    CHECK(
        test::WaitUntil([&] { return test::FileExists(program.folder.Path() + "\\启动扫描仪.lnk"); }, 5000));

    REQUIRE(test::BringToForeground(program.window));
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    CHECK(program.process.Wait(5000) == 0u);
}
