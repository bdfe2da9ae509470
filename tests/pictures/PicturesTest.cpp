// The README's pictures hold to what a compositing desktop shows: the picture
// maker run on the real program, checked pixel by pixel against the window as
// captured here and the shadow as the program's painter draws it.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/MainWindow.h"
#include "appearance/ShadowPainting.h"
#include "appearance/WindowShadow.h"
#include "tests/appearance/GdiplusSession.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestSupport.h"

namespace {

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Within one step per channel: what rounding may leave.
bool Near(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 1)
            return false;
    return true;
}

// What a compositor makes, written out plainly: a premultiplied source over
// what lies below, and a pixel at an opacity over it.
uint32_t Over(uint32_t premultiplied, uint32_t below)
{
    uint32_t out = 0;
    const int alpha = Channel(premultiplied, 24);
    for (int shift : {0, 8, 16}) {
        const double value = Channel(premultiplied, shift) + Channel(below, shift) * (255 - alpha) / 255.0;
        out |= static_cast<uint32_t>(value + 0.5) << shift;
    }
    return out;
}

uint32_t AtOpacity(uint32_t pixel, uint32_t below, int opacity)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const double value =
            (Channel(pixel, shift) * opacity + Channel(below, shift) * (255 - opacity)) / 255.0;
        out |= static_cast<uint32_t>(value + 0.5) << shift;
    }
    return out;
}

// What the program's shadow painter draws for this shadow window: premultiplied
// pixels, rows from the top.
Picture PainterPixels(HWND shadow, ShadowBitmap& painter)
{
    Picture picture;
    RECT rect;
    GetWindowRect(shadow, &rect);
    picture.width = rect.right - rect.left;
    picture.height = rect.bottom - rect.top;
    REQUIRE(painter.Paint(picture.width, picture.height, 0x808080, 7, 96));
    GdiFlush();
    DIBSECTION section = {};
    REQUIRE(GetObjectW(GetCurrentObject(painter.Dc(), OBJ_BITMAP), sizeof(section), &section) ==
            sizeof(section));
    const auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    for (int32_t y = 0; y < picture.height; ++y) {
        const int32_t row = section.dsBmih.biHeight > 0 ? section.dsBm.bmHeight - 1 - y : y;
        const auto* pixels =
            reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(row) * section.dsBm.bmWidthBytes);
        picture.pixels.insert(picture.pixels.end(), pixels, pixels + picture.width);
    }
    return picture;
}

} // namespace

TEST_CASE("blending: a premultiplied source over what lies below, a pixel at an opacity over it")
{
    const struct {
        uint32_t source, below;
        uint32_t over;
    } premultiplied[] = {
        {0x00000000, 0x256F95, 0x256F95}, // transparent: what lies below
        {0xFF808080, 0x256F95, 0x808080}, // opaque: the source
        {0x80404040, 0x256F95, 0x52778A}, // half: its colour and what it leaves of below
    };
    for (const auto& c : premultiplied) {
        CAPTURE(c.source);
        CHECK(BlendPremultiplied(c.source, c.below) == c.over);
        CHECK(Over(c.source, c.below) == c.over);
    }
    CHECK(BlendAtOpacity(0xF3F5F7, 0x256F95, 255) == 0xF3F5F7u);
    CHECK(BlendAtOpacity(0xF3F5F7, 0x256F95, 0) == 0x256F95u);
    CHECK(BlendAtOpacity(0xF3F5F7, 0x256F95, 240) == AtOpacity(0xF3F5F7, 0x256F95, 240));
}

TEST_CASE("a made picture is the desktop, the window at its opacity and the painter's shadow over them")
{
    test::StartGdiplusOnce();
    test::RunningProgram run = test::StartProgram("pictures");
    REQUIRE(run.window != nullptr);
    HWND window = run.window;
    REQUIRE(test::BringToForeground(window));
    test::MovePointerAway();
    const test::MadePicture made = test::MakePictureOf(run.process.Id(), run.folder.Path());
    REQUIRE(made.code == 0u);
    // The window's own pixels as the maker left it, in front with nothing lit:
    // Wine draws a layered window unblended.
    RECT outer;
    GetWindowRect(window, &outer);
    test::ScreenPixels own;
    REQUIRE(test::WaitUntil(
        [&] {
            const test::ScreenPixels first = test::CaptureScreen(outer);
            test::PumpFor(300);
            own = test::CaptureScreen(outer);
            return first.pixels == own.pixels;
        },
        10000));
    const RECT& frame = made.frame;
    REQUIRE(made.picture.width == frame.right - frame.left);
    REQUIRE(made.picture.height == frame.bottom - frame.top);
    // The README's framing: the window, its shadow and desktop around them.
    RECT inside;
    CHECK(IntersectRect(&inside, &frame, &outer));
    CHECK(EqualRect(&inside, &outer));

    HWND shadow = static_cast<HWND>(GetPropA(window, WindowShadow::kShadowProperty));
    REQUIRE(shadow != nullptr);
    RECT around;
    GetWindowRect(shadow, &around);
    ShadowBitmap painter;
    const Picture painted = PainterPixels(shadow, painter);
    const uint32_t desktop = PixelOf(GetSysColor(COLOR_DESKTOP));
    BYTE opacity = 0;
    DWORD flags = 0;
    REQUIRE(GetLayeredWindowAttributes(window, nullptr, &opacity, &flags));
    CHECK(opacity == 240);

    int windowPixels = 0, bandPixels = 0, desktopPixels = 0, wrong = 0;
    for (int32_t y = frame.top; y < frame.bottom; ++y) {
        for (int32_t x = frame.left; x < frame.right; ++x) {
            const POINT at = {x, y};
            uint32_t expected = desktop;
            if (PtInRect(&outer, at)) {
                expected = AtOpacity(PixelOf(own.At(x, y)), desktop, opacity);
                ++windowPixels;
            } else if (PtInRect(&around, at)) {
                expected = Over(painted.At(x - around.left, y - around.top), desktop);
                ++bandPixels;
            } else {
                ++desktopPixels;
            }
            const uint32_t got = made.picture.At(x - frame.left, y - frame.top);
            if (!Near(got, expected) && ++wrong <= 5) {
                CAPTURE(x);
                CAPTURE(y);
                CAPTURE(got);
                CAPTURE(expected);
                CHECK(Near(got, expected));
            }
        }
    }
    MESSAGE("made picture " << made.picture.width << "x" << made.picture.height << ": " << windowPixels
                            << " window, " << bandPixels << " shadow band, " << desktopPixels
                            << " desktop pixels; " << wrong << " off by more than 1");
    CHECK(wrong == 0);
    // The shadow shows: its band is not the desktop's colour throughout.
    CHECK(made.picture.At(outer.left - frame.left - 1, outer.top - frame.top + 20) != desktop);

    PostMessageW(window, WM_CLOSE, 0, 0);
    CHECK(run.process.Wait(10000) == 0u);
}
