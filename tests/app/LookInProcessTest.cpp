// The main window dressed for the user's look by the program's own start-up
// pieces inside the test process, where the skin it attached, its opacity,
// its shadow and the GDI objects it holds can be looked at directly.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "app/SystemLook.h"
#include "appearance/SkinEngine.h"
#include "resources/skin/SkinData.h"
#include "tests/support/TestSupport.h"

namespace {

// The skin library mapped and GDI+ started, once for the process as start-up does.
void StartProgramPieces()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    CreateGlobals();
    LoadSkinLibrary();
    StartGdiplus();
}

struct DressedMainWindow final {
    HWND window = nullptr;
    DressedMainWindow()
    {
        StartProgramPieces();
        window = MainWindow::Create(
            [](HWND created) { ApplyAppearance(created, std::nullopt, std::nullopt); }, OnSystemLookChanged);
        REQUIRE(window != nullptr);
        test::BringToForeground(window);
    }
    ~DressedMainWindow()
    {
        DestroyWindow(window);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    DressedMainWindow(const DressedMainWindow&) = delete;
    DressedMainWindow& operator=(const DressedMainWindow&) = delete;
};

bool Attached(const ByteArray& skin)
{
    const ByteArray* kept = SkinEngine::KeptSkin();
    return kept && kept->count == skin.count && std::memcmp(kept->Bytes(), skin.Bytes(), skin.count) == 0;
}

BYTE Opacity(HWND window)
{
    BYTE alpha = 0;
    DWORD flags = 0;
    GetLayeredWindowAttributes(window, nullptr, &alpha, &flags);
    return alpha;
}

bool HasShadow(HWND window)
{
    return IsWindow(static_cast<HWND>(GetPropA(window, "Rezev.WndShadow"))) != FALSE;
}

// The middle of the caption bar, left of the minimise box.
COLORREF CaptionPixel(HWND window)
{
    RECT outer;
    GetWindowRect(window, &outer);
    POINT client = {0, 0};
    ClientToScreen(window, &client);
    HDC screen = GetDC(nullptr);
    const COLORREF color = GetPixel(screen, outer.right - 80, (outer.top + client.y) / 2);
    ReleaseDC(nullptr, screen);
    return color;
}

} // namespace

TEST_CASE("the dress for each look: the skin by app mode; opaque and without shadow under high contrast")
{
    struct Case {
        SystemLook look;
        std::optional<int32_t> size, opacity;
        const ByteArray* skin;
        uint32_t expectedOpacity;
        int32_t expectedShadow;
    };
    const Case cases[] = {
        {{false, false}, std::nullopt, std::nullopt, &BuiltInSkin, 240, 7},
        {{true, false}, std::nullopt, std::nullopt, &BuiltInDarkSkin, 240, 7},
        {{false, true}, std::nullopt, std::nullopt, &BuiltInSkin, 255, 0},
        {{true, true}, std::nullopt, std::nullopt, &BuiltInDarkSkin, 255, 0},
        {{true, false}, 3, 200, &BuiltInDarkSkin, 200, 3},
        {{false, true}, 3, 200, &BuiltInSkin, 255, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.look.dark);
        CAPTURE(c.look.highContrast);
        const Appearance appearance = ChooseAppearance(c.look, c.size, c.opacity);
        CHECK(appearance.skin == c.skin);
        CHECK(appearance.opacity == c.expectedOpacity);
        CHECK(appearance.shadowSize == c.expectedShadow);
    }
}

TEST_CASE("the main window is dressed anew when the app mode, high contrast or the system's colours change")
{
    test::AppModeSetting mode;
    REQUIRE(mode.Set(1));
    DressedMainWindow main;
    CHECK(Attached(BuiltInSkin));

    struct Step {
        const char* name;
        std::optional<DWORD> appMode;
        UINT message;
        WPARAM wParam;
        const char* area;
        const ByteArray* expected;
    };
    const Step steps[] = {
        // Other settings leave the dress alone, even with the mode changed meanwhile.
        {"another area", 0, WM_SETTINGCHANGE, 0, "Environment", &BuiltInSkin},
        {"another setting", 0, WM_SETTINGCHANGE, SPI_SETWORKAREA, nullptr, &BuiltInSkin},
        {"the app mode", 0, WM_SETTINGCHANGE, 0, "ImmersiveColorSet", &BuiltInDarkSkin},
        {"the system colours", 1, WM_SYSCOLORCHANGE, 0, nullptr, &BuiltInSkin},
        {"high contrast", 0, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, nullptr, &BuiltInDarkSkin},
        {"the mode removed", std::nullopt, WM_SETTINGCHANGE, 0, "ImmersiveColorSet", &BuiltInSkin},
    };
    for (const Step& step : steps) {
        const std::string stepName = step.name;
        CAPTURE(stepName);
        REQUIRE(mode.Set(step.appMode));
        SendMessageA(main.window, step.message, step.wParam, reinterpret_cast<LPARAM>(step.area));
        CHECK(Attached(*step.expected));
        // High contrast is off here: the translucent, shadowed dress stays.
        CHECK(Opacity(main.window) == 240);
        CHECK(HasShadow(main.window));
    }
}

TEST_CASE("a dress without shadow takes it away and the next dress makes it anew, as high contrast switches")
{
    test::AppModeSetting mode;
    REQUIRE(mode.Set(1));
    DressedMainWindow main;
    REQUIRE(HasShadow(main.window));
    // What high contrast asks for: opaque and no shadow.
    ApplyAppearance(main.window, 0, 255);
    CHECK_FALSE(HasShadow(main.window));
    CHECK(GetPropA(main.window, "Rezev.WndShadow.Proc") == nullptr);
    CHECK(Opacity(main.window) == 255);
    // High contrast off again: the look is read anew.
    SendMessageA(main.window, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
    CHECK(HasShadow(main.window));
    CHECK(Opacity(main.window) == 240);
    CHECK(Attached(BuiltInSkin));
    // The window still answers through every procedure in front of its own.
    CHECK(SendMessageA(main.window, WM_GETFONT, 0, 0) ==
          reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
}

TEST_CASE("switching the app mode back and forth repaints the caption and leaks no GDI object" *
          doctest::timeout(120))
{
    test::AppModeSetting mode;
    REQUIRE(mode.Set(1));
    DressedMainWindow main;
    auto switchTo = [&](DWORD appMode) {
        REQUIRE(mode.Set(appMode));
        SendMessageA(main.window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("ImmersiveColorSet"));
    };
    // Active caption colours of the two skins (COLORREF).
    const COLORREF light = RGB(0x35, 0x60, 0x7F), dark = RGB(0x1F, 0x3A, 0x52);
    auto captionShows = [&](COLORREF color) {
        return test::WaitUntil([&] { return CaptionPixel(main.window) == color; }, 3000);
    };
    REQUIRE(captionShows(light));
    // Once each way first: the system keeps some objects it makes on first use.
    switchTo(0);
    CHECK(captionShows(dark));
    switchTo(1);
    CHECK(captionShows(light));

    const int before = test::GdiObjectCount();
    REQUIRE(before > 0);
    for (int i = 0; i < 10; ++i) {
        switchTo(i % 2 ? 1 : 0);
        CHECK(captionShows(i % 2 ? light : dark));
        SendMessageA(main.window, WM_SYSCOLORCHANGE, 0, 0);
    }
    test::PumpFor(200);
    CHECK(test::GdiObjectCount() == before);
}
