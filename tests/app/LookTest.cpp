// The running program in the user's app mode: the light or the dark skin on
// screen from the start, and a live switch either way that leaves the window
// exactly as a program started in the new mode shows it.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "resources/skin/SkinData.h"
#include "tests/support/TestSupport.h"
#include "velmor/SkinFormat.h"

namespace {

velmor::Skin ValuesOf(const ByteArray& bytes)
{
    velmor::Skin skin = {};
    REQUIRE(velmor::ParseSkin(bytes.Bytes(), bytes.count, &skin));
    return skin;
}

bool Near(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

int Distance(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
}

RECT ScreenRectOf(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    return rect;
}

RECT ChildRect(HWND window, int id) { return ScreenRectOf(GetDlgItem(window, id)); }

// The pixel of rect that stands out most from back: a text's own colour, where
// its strokes are solid.
COLORREF InkIn(const test::ScreenPixels& shot, const RECT& rect, COLORREF back)
{
    COLORREF ink = back;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (Distance(shot.At(x, y), back) > Distance(ink, back))
                ink = shot.At(x, y);
    return ink;
}

// A copy of the program, in front, with the mouse away from its window, so
// that nothing is lit.
struct Program final {
    test::RunningProgram run;
    explicit Program(const char* hint) : run(test::StartProgram(hint))
    {
        REQUIRE(run.window != nullptr);
        REQUIRE(test::BringToForeground(run.window));
        test::MovePointerAway();
    }
    test::ScreenPixels Shot() const { return test::CaptureScreen(ScreenRectOf(run.window)); }
    void Close()
    {
        PostMessageA(run.window, WM_CLOSE, 0, 0);
        CHECK(run.process.Wait(10000) == 0u);
    }
};

// The window shows skin: caption, the background under the hint and around
// the buttons, the buttons' faces, and the hint's and the buttons' text.
void CheckShowsSkin(HWND window, const velmor::Skin& skin)
{
    const test::ScreenPixels shot = test::CaptureScreen(ScreenRectOf(window));
    const RECT outer = shot.rect;
    POINT client = {0, 0};
    ClientToScreen(window, &client);
    const uint32_t* colors = skin.colors;
    const int tolerance = 8;

    CHECK(Near(shot.At(outer.right - 80, (outer.top + client.y) / 2), colors[velmor::ColorCaptionBack],
               tolerance));
    // Under the hint label, between its two lines and right of its text.
    const RECT hint = ChildRect(window, 100);
    CHECK(Near(shot.At(hint.right - 3, hint.top + 2), colors[velmor::ColorClientBack], tolerance));
    CHECK(Near(shot.At(client.x + 150, client.y + 80), colors[velmor::ColorClientBack], tolerance));
    const COLORREF hintInk = InkIn(shot, hint, colors[velmor::ColorClientBack]);
    CHECK(Near(hintInk, colors[velmor::ColorClientText], 40));

    // "官网", the one button without the focus: its face and its text.
    const RECT home = ChildRect(window, 103);
    CHECK(Near(shot.At(home.left + 4, (home.top + home.bottom) / 2), colors[velmor::ColorButtonFace],
               tolerance));
    const RECT homeText = {home.left + 6, home.top + 6, home.right - 6, home.bottom - 6};
    CHECK(Near(InkIn(shot, homeText, colors[velmor::ColorButtonFace]), colors[velmor::ColorButtonText], 40));
}

} // namespace

TEST_CASE("the program wears the skin of the user's app mode and follows it live" * doctest::timeout(240))
{
    test::AppModeSetting mode;
    const velmor::Skin light = ValuesOf(BuiltInSkin), dark = ValuesOf(BuiltInDarkSkin);

    // What a program started in each mode shows.
    REQUIRE(mode.Set(0));
    test::ScreenPixels darkStart;
    {
        Program program("look-dark");
        CheckShowsSkin(program.run.window, dark);
        darkStart = program.Shot();
        program.Close();
    }
    REQUIRE(mode.Set(std::nullopt));
    Program program("look-live");
    CheckShowsSkin(program.run.window, light);
    const test::ScreenPixels lightStart = program.Shot();

    // The same pixels after a live switch, everywhere: caption, frame,
    // background, buttons and the hint over the background.
    struct Switch {
        const char* name;
        DWORD appMode;
        const velmor::Skin* skin;
        const test::ScreenPixels* expected;
    };
    const Switch switches[] = {{"to dark", 0, &dark, &darkStart},
                               {"to light", 1, &light, &lightStart},
                               {"to dark again", 0, &dark, &darkStart}};
    for (const Switch& to : switches) {
        const std::string toName = to.name;
        CAPTURE(toName);
        REQUIRE(mode.Set(to.appMode));
        test::BroadcastSettingChange(0, "ImmersiveColorSet");
        int differences = -1;
        CAPTURE(differences);
        CHECK(test::WaitUntil(
            [&] {
                return (differences = test::DifferentPixels(program.Shot().pixels, to.expected->pixels)) == 0;
            },
            5000));
        CheckShowsSkin(program.run.window, *to.skin);
    }
    program.Close();
}
