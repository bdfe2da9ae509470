// The window at the display's scale, run once per scale (the Wine prefix's
// LogPixels; TAMVORIL_TEST_DPI says which the run expects): every length of
// the window is its 96-DPI length scaled by dpi / 96, the texts fit, the skin
// draws and hit-tests where its scaled layout says, and WM_DPICHANGED lays
// the window out anew without leaking.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "app/TransLabel.h"
#include "tests/support/TestSupport.h"
#include "tests/velmor/SkinTestSupport.h"
#include "velmor/CaptionLayout.h"
#include "velmor/SkinScaling.h"

namespace {

using skintest::BuiltInValues;
using skintest::Near;

const char kHint[] = "可以在安装了扫描仪的电脑上Tamvoril，不用再到处找了！";

struct Control {
    int id;
    int x, y, width, height; // at 96 DPI, in client coordinates
    const char* text;
};
const Control kControls[] = {
    {100, 15, 2, 250, 38, kHint},
    {101, 20, 40, 75, 35, "启动扫描仪"},
    {102, 110, 40, 80, 35, "创建快捷方式"},
    {103, 215, 40, 40, 35, "官网"},
};
int Scaled(int length, UINT dpi) { return MulDiv(length, static_cast<int>(dpi), 96); }

// The scale this run is meant to have.
UINT ExpectedDpi()
{
    const char* value = std::getenv("TAMVORIL_TEST_DPI");
    return value ? static_cast<UINT>(std::atoi(value)) : 96;
}

UINT ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

RECT ClientRectOf(HWND child)
{
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string Describe(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
           "x" + std::to_string(r.bottom - r.top);
}

std::string Describe(int x, int y, int width, int height)
{
    return Describe(RECT{x, y, x + width, y + height});
}

void CheckControlsAt(HWND window, UINT dpi)
{
    for (const Control& c : kControls) {
        CAPTURE(c.id);
        HWND control = GetDlgItem(window, c.id);
        REQUIRE(control != nullptr);
        CHECK(Describe(ClientRectOf(control)) ==
              Describe(Scaled(c.x, dpi), Scaled(c.y, dpi), Scaled(c.width, dpi), Scaled(c.height, dpi)));
    }
}

bool IsDark(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 384; }

// A font as the label makes it from its LOGFONT, or as the skin makes its own.
HFONT HintFont(UINT dpi)
{
    LOGFONTW font = {};
    font.lfHeight = Scaled(-16, dpi);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = GB2312_CHARSET;
    font.lfQuality = PROOF_QUALITY;
    return CreateFontIndirectW(&font);
}

HFONT SkinButtonFont(UINT dpi)
{
    const velmor::SkinFont skinFont =
        velmor::ScaleSkinMetrics(BuiltInValues(), dpi).fonts[velmor::FontButton];
    LOGFONTW font = {};
    font.lfHeight = skinFont.height;
    font.lfWeight = skinFont.weight;
    font.lfCharSet = velmor::SkinFontCharset;
    font.lfQuality = CLEARTYPE_QUALITY;
    MultiByteToWideChar(velmor::SkinFaceCodePage, 0, skinFont.face, -1, font.lfFaceName, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

// The text's extent drawn in font at width (0: on one line), and the font's line height.
struct Measured {
    RECT extent;
    int lineHeight;
};
Measured Measure(HFONT font, const char* text, int width)
{
    Measured measured = {};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    measured.lineHeight = metrics.tmHeight;
    measured.extent = RECT{0, 0, width, 0};
    DrawTextW(dc, test::Wide(text).c_str(), -1, &measured.extent,
              DT_CALCRECT | DT_NOCLIP | DT_LEFT | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(font);
    return measured;
}

// The caption as the skin lays it out at dpi, in window coordinates.
struct Caption {
    velmor::Skin skin;
    velmor::CaptionLayout layout;
};
Caption CaptionOf(HWND window, UINT dpi)
{
    RECT outer;
    GetWindowRect(window, &outer);
    POINT client = {0, 0};
    ClientToScreen(window, &client);
    Caption caption = {velmor::ScaleSkinMetrics(BuiltInValues(), dpi), {}};
    const velmor::CaptionInput input = {
        outer.right - outer.left, client.y - outer.top, true, true, false, true};
    caption.layout = velmor::LayOutCaption(input, caption.skin);
    return caption;
}

POINT Centre(const velmor::Box& box, const RECT& outer)
{
    return {outer.left + (box.left + box.right) / 2, outer.top + (box.top + box.bottom) / 2};
}

LRESULT HitTest(HWND window, POINT at)
{
    return SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
}

// The caption's parts answer hit-testing where the scaled layout puts them.
void CheckCaptionHits(HWND window, UINT dpi)
{
    RECT outer;
    GetWindowRect(window, &outer);
    const Caption caption = CaptionOf(window, dpi);
    REQUIRE_FALSE(caption.layout.close.Empty());
    CHECK(HitTest(window, Centre(caption.layout.close, outer)) == HTCLOSE);
    CHECK(HitTest(window, Centre(caption.layout.minimize, outer)) == HTMINBUTTON);
    CHECK(HitTest(window, Centre(caption.layout.icon, outer)) == HTSYSMENU);
    CHECK(HitTest(window, Centre(caption.layout.text, outer)) == HTCAPTION);
    POINT client = {Scaled(5, dpi), Scaled(80, dpi)};
    ClientToScreen(window, &client);
    CHECK(HitTest(window, client) == HTCLIENT);
}

TITLEBARINFOEX TitleBarInfo(HWND window)
{
    TITLEBARINFOEX info = {};
    info.cbSize = sizeof(info);
    REQUIRE(SendMessageW(window, WM_GETTITLEBARINFOEX, 0, reinterpret_cast<LPARAM>(&info)) == 1);
    return info;
}

// What the skin tells assistive technology of its caption at dpi: the boxes
// on the screen where it draws them (the scaled layout) and where hit-testing
// finds them, edge pixels included; maximise and help are invisible.
void CheckTitleBarInfo(HWND window, UINT dpi)
{
    const TITLEBARINFOEX info = TitleBarInfo(window);
    RECT outer;
    GetWindowRect(window, &outer);
    const Caption caption = CaptionOf(window, dpi);
    auto onScreen = [&](const velmor::Box& box) {
        return RECT{outer.left + box.left, outer.top + box.top, outer.left + box.right,
                    outer.top + box.bottom};
    };
    const struct {
        int index;
        const velmor::Box& box;
        LRESULT hit;
    } boxes[] = {{2, caption.layout.minimize, HTMINBUTTON}, {5, caption.layout.close, HTCLOSE}};
    for (const auto& b : boxes) {
        CAPTURE(b.index);
        const RECT& r = info.rgrect[b.index];
        // Inside the box as drawn, less the outermost pixels that resize the window.
        const RECT drawn = onScreen(b.box);
        RECT inside;
        CHECK(IntersectRect(&inside, &r, &drawn));
        CHECK(EqualRect(&inside, &r));
        CHECK(info.rgstate[b.index] == 0u);
        // Hit exactly there: each corner pixel inside, each pixel beyond an edge outside.
        for (POINT at : {POINT{r.left, r.top}, POINT{r.right - 1, r.top}, POINT{r.left, r.bottom - 1},
                         POINT{r.right - 1, r.bottom - 1}})
            CHECK(HitTest(window, at) == b.hit);
        for (POINT at : {POINT{r.left - 1, r.top}, POINT{r.right, r.top}, POINT{r.left, r.top - 1},
                         POINT{r.left, r.bottom}})
            CHECK(HitTest(window, at) != b.hit);
    }
    CHECK((info.rgstate[3] & STATE_SYSTEM_INVISIBLE) != 0u);
    CHECK((info.rgstate[4] & STATE_SYSTEM_INVISIBLE) != 0u);
    // The title bar holds the boxes and starts beside the window menu's icon.
    RECT box;
    CHECK(IntersectRect(&box, &info.rcTitleBar, &info.rgrect[2]));
    CHECK(EqualRect(&box, &info.rgrect[2]));
    CHECK(info.rcTitleBar.right >= info.rgrect[5].right);
    CHECK(info.rcTitleBar.left == onScreen(caption.layout.icon).right);
    MESSAGE("at " << dpi << " DPI, window (" << outer.left << "," << outer.top << "): title bar "
                  << Describe(info.rcTitleBar) << ", minimise " << Describe(info.rgrect[2]) << " (hit-test "
                  << HitTest(window, {info.rgrect[2].left, info.rgrect[2].top}) << "), close "
                  << Describe(info.rgrect[5]) << " (hit-test "
                  << HitTest(window, {info.rgrect[5].left, info.rgrect[5].top}) << ")");
}

// Insets of a window's frame at dpi, as the system has them.
RECT FrameInsets(HWND window, UINT dpi)
{
    using AdjustFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    auto adjust = reinterpret_cast<AdjustFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "AdjustWindowRectExForDpi")));
    RECT rect = {0, 0, 0, 0};
    REQUIRE(reinterpret_cast<void*>(adjust) != nullptr);
    adjust(&rect, GetWindowLongA(window, GWL_STYLE), FALSE, GetWindowLongA(window, GWL_EXSTYLE), dpi);
    return RECT{-rect.left, -rect.top, rect.right, rect.bottom};
}

void DressWindow(HWND window) { ApplyAppearance(window, std::nullopt, std::nullopt); }

// The program's shadow, 7 pixels deep at 96 DPI, is the window's rectangle
// grown by that scaled on every side.
void CheckShadowAt(HWND shadow, HWND window, UINT dpi)
{
    REQUIRE(shadow != nullptr);
    CHECK(IsWindowVisible(shadow));
    RECT outer, around;
    GetWindowRect(window, &outer);
    GetWindowRect(shadow, &around);
    const int depth = Scaled(7, dpi);
    CHECK(Describe(around) ==
          Describe(RECT{outer.left - depth, outer.top - depth, outer.right + depth, outer.bottom + depth}));
}

} // namespace

TEST_CASE("the program at the display's scale: every length scaled, the texts fit, the skin where it says")
{
    const UINT dpi = ExpectedDpi();
    REQUIRE(ScreenDpi() == dpi);
    {
        test::RunningProgram run = test::StartProgram("dpi");
        REQUIRE(run.window != nullptr);
        HWND window = run.window;
        SetCursorPos(0, 0);
        CHECK(test::BringToForeground(window));
        test::PumpFor(500);

        RECT outer;
        GetWindowRect(window, &outer);
        CHECK(outer.right - outer.left == Scaled(300, dpi));
        CHECK(outer.bottom - outer.top == Scaled(115, dpi));
        CHECK(outer.left == (GetSystemMetrics(SM_CXSCREEN) - Scaled(300, dpi)) / 2);
        CHECK(outer.top == (GetSystemMetrics(SM_CYSCREEN) - Scaled(115, dpi)) / 2);
        CheckControlsAt(window, dpi);

        SUBCASE("the hint's last line lies inside the label, and shows")
        {
            HWND label = GetDlgItem(window, 100);
            RECT labelRect;
            GetWindowRect(label, &labelRect);
            const int width = labelRect.right - labelRect.left, height = labelRect.bottom - labelRect.top;
            const Measured text = Measure(HintFont(dpi), kHint, width);
            CAPTURE(Describe(text.extent));
            CHECK(text.extent.bottom <= height);
            CHECK(text.extent.bottom > text.lineHeight); // it wraps onto a second line

            const test::ScreenPixels shot = test::CaptureScreen(labelRect);
            REQUIRE(!shot.pixels.empty());
            int darkInLastLine = 0;
            for (int y = height - text.lineHeight; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    darkInLastLine += IsDark(shot.At(labelRect.left + x, labelRect.top + y)) ? 1 : 0;
            CHECK(darkInLastLine > Scaled(100, dpi));
        }

        SUBCASE("each button's text fits on one line inside it")
        {
            for (int i = 1; i < 4; ++i) {
                const Control& c = kControls[i];
                CAPTURE(c.id);
                HWND button = GetDlgItem(window, c.id);
                RECT rect;
                GetWindowRect(button, &rect);
                const int width = rect.right - rect.left, height = rect.bottom - rect.top;
                const Measured text = Measure(SkinButtonFont(dpi), c.text, 0);
                CHECK(text.extent.right <= width - 2 * Scaled(4, dpi));
                CHECK(text.extent.bottom <= height - 2 * Scaled(2, dpi));

                // On screen: the text's pixels, clear of the border, span one line.
                const test::ScreenPixels shot = test::CaptureScreen(rect);
                REQUIRE(!shot.pixels.empty());
                const int margin = Scaled(6, dpi);
                int top = height, bottom = -1, left = width, right = -1;
                for (int y = margin; y < height - margin; ++y)
                    for (int x = margin; x < width - margin; ++x)
                        if (IsDark(shot.At(rect.left + x, rect.top + y))) {
                            top = y < top ? y : top;
                            bottom = y > bottom ? y : bottom;
                            left = x < left ? x : left;
                            right = x > right ? x : right;
                        }
                REQUIRE(bottom >= 0);
                CHECK(bottom - top < text.lineHeight);
                CHECK(right - left < text.extent.right + 2);
            }
        }

        SUBCASE("caption text and glyphs lie where the scaled skin lays them out")
        {
            const Caption caption = CaptionOf(window, dpi);
            const velmor::CaptionLayout& layout = caption.layout;
            const uint32_t* colors = caption.skin.colors;
            REQUIRE(GetForegroundWindow() == window);
            const test::ScreenPixels shot = test::CaptureScreen(outer);
            REQUIRE(!shot.pixels.empty());
            auto at = [&](int x, int y) { return shot.At(outer.left + x, outer.top + y); };
            const COLORREF back = colors[velmor::ColorCaptionBack];
            const COLORREF glyph = colors[velmor::ColorGlyph];
            // The band between the text and the boxes is the caption's own colour.
            const int middle = (layout.band.top + layout.band.bottom) / 2;
            CHECK(Near(at(layout.minimize.left - Scaled(2, dpi), middle), back));

            // Close: an X through the centre of its glyph square; the box's corner is clear.
            const velmor::Box close = velmor::GlyphSquare(layout.close, caption.skin);
            CHECK(Near(at((close.left + close.right) / 2, (close.top + close.bottom) / 2), glyph));
            CHECK(Near(at(layout.close.left + 2, layout.close.top + 2), back));
            // Minimise: a bar across the middle of its square, nothing above it.
            const velmor::Box minimize = velmor::GlyphSquare(layout.minimize, caption.skin);
            const int bar = minimize.top + (minimize.bottom - minimize.top) / 2;
            CHECK(Near(at((minimize.left + minimize.right) / 2, bar), glyph));
            CHECK(Near(at((minimize.left + minimize.right) / 2, minimize.top), back));

            // The caption text starts at the text box's left edge, in the text colour.
            int first = -1, textPixels = 0;
            for (int x = layout.icon.right; x < layout.minimize.left; ++x)
                for (int y = layout.band.top; y < layout.band.bottom; ++y)
                    if (Near(at(x, y), colors[velmor::ColorCaptionText], 40)) {
                        ++textPixels;
                        if (first < 0)
                            first = x;
                    }
            CAPTURE(first);
            CAPTURE(layout.text.left);
            CHECK(textPixels > Scaled(100, dpi));
            CHECK(first >= layout.text.left);
            CHECK(first <= layout.text.left + Scaled(3, dpi));
        }

        SUBCASE("hit-testing agrees with the scaled caption") { CheckCaptionHits(window, dpi); }

        SUBCASE("the shadow is as deep as 7 pixels at 96 DPI scaled")
        {
            CheckShadowAt(test::FindTopWindow(run.process.Id(), L"Rezev.Shadow", true), window, dpi);
        }

        PostMessageA(window, WM_CLOSE, 0, 0);
        CHECK(run.process.Wait(10000) == 0);
    }
    CHECK(test::ScratchFoldersPresent().empty());
}

TEST_CASE("WM_DPICHANGED lays the window out anew, and a change there and back leaks nothing")
{
    const UINT dpi = ExpectedDpi();
    REQUIRE(ScreenDpi() == dpi);
    const UINT other = dpi == 144 ? 96 : 144;
    CreateGlobals();
    LoadSkinLibrary();
    StartGdiplus();
    HWND window = MainWindow::Create(DressWindow);
    REQUIRE(window != nullptr);
    test::PumpFor(300);

    const auto stock = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA stockFont = {};
    REQUIRE(GetObjectA(stock, sizeof(stockFont), &stockFont) == sizeof(stockFont));

    auto change = [&](UINT to, int x, int y) {
        CAPTURE(to);
        HWND button = GetDlgItem(window, 102);
        const auto fontBefore = reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0));
        const auto bigBefore = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0));
        const auto smallBefore = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0));
        RECT suggested = {x, y, x + Scaled(300, to), y + Scaled(115, to)};
        SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
        test::PumpFor(100);

        RECT outer;
        GetWindowRect(window, &outer);
        CHECK(Describe(outer) == Describe(suggested));
        CheckControlsAt(window, to);

        // Fonts: the stock one at the scale it is made for, else its face at a scaled height.
        const auto font = reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0));
        if (to == dpi) {
            CHECK(font == stock);
        } else {
            LOGFONTA made = {};
            REQUIRE(GetObjectA(font, sizeof(made), &made) == sizeof(made));
            CHECK(made.lfHeight == MulDiv(stockFont.lfHeight, static_cast<int>(to), static_cast<int>(dpi)));
            CHECK(std::string(made.lfFaceName) == stockFont.lfFaceName);
        }
        for (int id : {100, 101, 103})
            CHECK(SendMessageA(GetDlgItem(window, id), WM_GETFONT, 0, 0) == reinterpret_cast<LRESULT>(font));
        if (fontBefore != stock && fontBefore != font)
            CHECK(GetObjectType(fontBefore) == 0);
        LOGFONTW hint = {};
        REQUIRE(TransLabel::GetFont(GetDlgItem(window, 100), &hint));
        CHECK(hint.lfHeight == Scaled(-16, to));

        // Icons in the sizes of the new scale; the old ones destroyed.
        const auto big = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0));
        const auto small = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0));
        CHECK(test::IconSize(big).cx == Scaled(32, to));
        CHECK(test::IconSize(small).cx == Scaled(16, to));
        CHECK_FALSE(test::IconAlive(bigBefore));
        CHECK_FALSE(test::IconAlive(smallBefore));

        // The skin: a frame and caption of the new scale, hit where it is drawn.
        const RECT insets = FrameInsets(window, to);
        POINT client = {0, 0};
        ClientToScreen(window, &client);
        CHECK(client.x - outer.left == insets.left);
        CHECK(client.y - outer.top == insets.top);
        CheckCaptionHits(window, to);
        CheckTitleBarInfo(window, to);
        CheckShadowAt(static_cast<HWND>(GetPropA(window, "Rezev.WndShadow")), window, to);
    };

    // The boxes' states follow the pointer, the press and the window's being enabled.
    test::MovePointerAway();
    CheckTitleBarInfo(window, dpi);
    {
        const TITLEBARINFOEX at = TitleBarInfo(window);
        const POINT minimize = {(at.rgrect[2].left + at.rgrect[2].right) / 2,
                                (at.rgrect[2].top + at.rgrect[2].bottom) / 2};
        const POINT close = {(at.rgrect[5].left + at.rgrect[5].right) / 2,
                             (at.rgrect[5].top + at.rgrect[5].bottom) / 2};
        SetCursorPos(close.x, close.y);
        CHECK(test::WaitUntil([&] { return TitleBarInfo(window).rgstate[5] == STATE_SYSTEM_HOTTRACKED; },
                              3000));
        CHECK(TitleBarInfo(window).rgstate[2] == 0u);
        SetCursorPos(5, 5);
        CHECK(test::WaitUntil([&] { return TitleBarInfo(window).rgstate[5] == 0u; }, 3000));
        SendMessageW(window, WM_NCLBUTTONDOWN, HTMINBUTTON, MAKELPARAM(minimize.x, minimize.y));
        CHECK(TitleBarInfo(window).rgstate[2] == (STATE_SYSTEM_PRESSED | STATE_SYSTEM_HOTTRACKED));
        ReleaseCapture(); // the press ends without a click
        CHECK(TitleBarInfo(window).rgstate[2] == 0u);
        EnableWindow(window, FALSE);
        CHECK(TitleBarInfo(window).rgstate[2] == STATE_SYSTEM_UNAVAILABLE);
        CHECK(TitleBarInfo(window).rgstate[5] == STATE_SYSTEM_UNAVAILABLE);
        EnableWindow(window, TRUE);
    }

    // The first change there and back makes what is then kept: the skin's
    // fonts for the other scale, and what the system makes once on first use.
    const int first = test::GdiObjectCount();
    REQUIRE(first > 0);
    change(other, 40, 30);
    change(dpi, 60, 50);
    const int start = test::GdiObjectCount();
    // Later changes keep nothing: at the other scale the window holds one
    // font of its own more, the GUI font made for it, and back it holds none.
    for (int round = 0; round < 2; ++round) {
        CAPTURE(round);
        change(other, 40, 30);
        const int atOther = test::GdiObjectCount();
        change(dpi, 60, 50);
        const int back = test::GdiObjectCount();
        MESSAGE("GDI objects at " << dpi << " DPI: " << first << " at first, " << start
                                  << " after one change to " << other << " DPI and back; then " << atOther
                                  << " at " << other << " DPI, " << back << " back at " << dpi << " DPI");
        CHECK(atOther == start + 1);
        CHECK(back == start);
    }

    DestroyWindow(window);
    test::PumpFor(50);
    ReleaseGlobals();
}

TEST_CASE("a DPI beyond the scales Windows has, sent by another program, is taken as the nearest one")
{
    const UINT dpi = ExpectedDpi();
    REQUIRE(ScreenDpi() == dpi);
    test::RunningProgram run = test::StartProgram("absurd-dpi");
    REQUIRE(run.window != nullptr);
    HWND window = run.window;
    struct Case {
        UINT sent;
        UINT taken; // 500 % at most, 100 % at least
    };
    for (const Case c : {Case{4000, 480}, Case{0xFFFF, 480}, Case{481, 480}, Case{1, 96}, Case{dpi, dpi}}) {
        CAPTURE(c.sent);
        // No suggested rectangle: from another process it would be a pointer
        // into the sender. The window keeps its size.
        DWORD_PTR result = 0;
        CHECK(SendMessageTimeoutA(window, WM_DPICHANGED, MAKEWPARAM(c.sent, c.sent), 0, SMTO_ABORTIFHUNG,
                                  10000, &result) != 0);
        REQUIRE(run.process.Running());
        CheckControlsAt(window, c.taken);
        CheckShadowAt(static_cast<HWND>(GetPropA(window, "Rezev.WndShadow")), window, c.taken);
        // The skin's frame too.
        RECT outer;
        GetWindowRect(window, &outer);
        POINT client = {0, 0};
        ClientToScreen(window, &client);
        const RECT insets = FrameInsets(window, c.taken);
        CHECK(client.x - outer.left == insets.left);
        CHECK(client.y - outer.top == insets.top);
    }
    PostMessageA(window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0);
}
