// The skin's lengths at a display scale, and the caption laid out with them:
// plain numbers, no windows.
#include <doctest/doctest.h>

#include <cstring>
#include <initializer_list>

#include "resources/skin/SkinData.h"
#include "velmor/CaptionLayout.h"
#include "velmor/SkinScaling.h"

using namespace velmor;

namespace {

Skin BuiltInValues()
{
    Skin skin = {};
    // A failed REQUIRE here ends the calling test.
    REQUIRE(ParseSkin(BuiltInSkin.Bytes(), BuiltInSkin.count, &skin));
    return skin;
}

} // namespace

TEST_CASE("at 96 DPI, and for a DPI of 0, the skin stays as it is")
{
    const Skin skin = BuiltInValues();
    for (uint32_t dpi : {96u, 0u}) {
        CAPTURE(dpi);
        // The result must match the input byte for byte, colours and fonts included, at 96 and at
        // 0.
        const Skin same = ScaleSkinMetrics(skin, dpi);
        CHECK(std::memcmp(&same, &skin, sizeof(Skin)) == 0);
    }
}

TEST_CASE("lengths and font heights scale by dpi / 96, halves rounded away from zero")
{
    const Skin skin = BuiltInValues();
    // The built-in skin's box 32, glyph 9, stroke 1, frame 1, icon 16, padding
    // 6, gap 6, radius 4, border 1, and fonts of height -12.
    struct Row {
        uint32_t dpi;
        int32_t box, glyph, stroke, frame, icon, padding, radius, font;
    };
    // The expected values follow the rule in the test name. At 120, 32 × 1.25 = 40, 9 → 11.25 →
    // 11, 6 → 7.5 → 8. At 72, 9 → 6.75 → 7, 1 → 0.75 → 1, 6 → 4.5 → 5, and -12 → -9.
    const Row rows[] = {
        {120, 40, 11, 1, 1, 20, 8, 5, -15},
        {144, 48, 14, 2, 2, 24, 9, 6, -18},
        {192, 64, 18, 2, 2, 32, 12, 8, -24},
        {72, 24, 7, 1, 1, 12, 5, 3, -9},
    };
    for (const Row& row : rows) {
        CAPTURE(row.dpi);
        const Skin scaled = ScaleSkinMetrics(skin, row.dpi);
        CHECK(scaled.metrics[MetricGlyphBoxWidth] == row.box);
        CHECK(scaled.metrics[MetricGlyphSize] == row.glyph);
        CHECK(scaled.metrics[MetricGlyphStroke] == row.stroke);
        CHECK(scaled.metrics[MetricFrameWidth] == row.frame);
        CHECK(scaled.metrics[MetricIconSize] == row.icon);
        CHECK(scaled.metrics[MetricCaptionPadding] == row.padding);
        // Padding and gap are both 6 in the built-in skin, so one column serves both. Likewise,
        // border and frame are both 1.
        CHECK(scaled.metrics[MetricCaptionTextGap] == row.padding);
        CHECK(scaled.metrics[MetricButtonRadius] == row.radius);
        CHECK(scaled.metrics[MetricButtonBorderWidth] == row.frame);
        for (const SkinFont& font : scaled.fonts) {
            CHECK(font.height == row.font);
            CHECK(font.weight == skin.fonts[0].weight);
            CHECK(std::strcmp(font.face, skin.fonts[0].face) == 0);
        }
        // Colours are never scaled.
        CHECK(std::memcmp(scaled.colors, skin.colors, sizeof(skin.colors)) == 0);
    }
    CHECK(ScaleSkinLength(3, 144) == 5);   // 4.5
    CHECK(ScaleSkinLength(-3, 144) == -5); // -4.5
    // 100 / 96 of 1 is about 1.04, which rounds down to 1.
    CHECK(ScaleSkinLength(1, 100) == 1);
}

TEST_CASE("at 144 DPI the caption of the main window is laid out in the scaled lengths")
{
    const Skin skin = ScaleSkinMetrics(BuiltInValues(), 144);
    // 450 wide; the frame and caption of 144 DPI end 33 pixels down.
    const CaptionLayout layout = LayOutCaption({450, 33, true, true, false, true}, skin);
    // The frame scales from 1 to 2 at 144, so the band starts 2 pixels in.
    CHECK(layout.band.left == 2);
    CHECK(layout.band.top == 2);
    // The box scales from 32 to 48, putting close at 400 to 448 and minimize at 352 to 400.
    CHECK(layout.close.left == 450 - 2 - 48);
    CHECK(layout.close.right == 448);
    CHECK(layout.minimize.left == 450 - 2 - 96);
    // The padding scales from 6 to 9, after the 2-pixel frame. The icon is 16 × 1.5 = 24 wide.
    CHECK(layout.icon.left == 2 + 9);
    CHECK(layout.icon.right - layout.icon.left == 24);
    CHECK(layout.text.left == layout.icon.right + 9);
    const Box glyph = GlyphSquare(layout.close, skin);
    // The glyph scales from 9 to 13.5, rounded to 14.
    CHECK(glyph.right - glyph.left == 14);
    // x 447 lies in close, and x 399, just left of close's left edge 400, lies in minimize.
    CHECK(HitCaption(layout, 449 - 2, 20) == PartClose);
    CHECK(HitCaption(layout, 450 - 2 - 48 - 1, 20) == PartMinimize);
}
