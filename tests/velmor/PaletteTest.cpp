// The colours the skin paints, chosen from the skin and the system's high
// contrast state over tables of schemes, and how readable every text is in
// each of them: no windows needed.
#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "resources/skin/SkinData.h"
#include "velmor/Palette.h"
#include "velmor/SkinFormat.h"

using namespace velmor;

namespace {

// Packs the channels red in the low byte, green next and blue in bits 16 to 23, the COLORREF
// layout the palettes use; Rgb(1, 2, 3) is 0x030201. A channel above 255 would spill into the next
// one.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// REQUIRE ends the test case when ParseSkin rejects the bytes, so a caller only ever gets a skin
// that parsed.
Skin Parsed(const ByteArray& bytes)
{
    Skin skin = {};
    REQUIRE(ParseSkin(bytes.Bytes(), bytes.count, &skin));
    return skin;
}

// Windows 10's "High Contrast Black" and "High Contrast White" themes.
const SystemColors HighContrastBlack = {
    Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(63, 242, 63),  Rgb(0, 0, 0),
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(26, 235, 255), Rgb(63, 242, 63),
};
const SystemColors HighContrastWhite = {
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(96, 0, 0),   Rgb(255, 255, 255),
    Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(55, 0, 110), Rgb(96, 0, 0),
};
// Ten colours that differ, so that each one's use can be told apart.
const SystemColors Distinct = {
    Rgb(1, 0, 0), Rgb(2, 0, 0), Rgb(3, 0, 0), Rgb(4, 0, 0), Rgb(5, 0, 0),
    Rgb(6, 0, 0), Rgb(7, 0, 0), Rgb(8, 0, 0), Rgb(9, 0, 0), Rgb(10, 0, 0),
};

// Duplicates collapse, so the black and white schemes give sets of fewer than ten; the tests only
// ask whether a colour is in the set, so that does not matter.
std::set<uint32_t> AllOf(const SystemColors& s)
{
    return {s.activeCaption, s.captionText, s.inactiveCaption, s.inactiveCaptionText, s.window,
            s.windowText,    s.buttonFace,  s.buttonText,      s.highlight,           s.grayText};
}

// WCAG 2: relative luminance of an sRGB colour, and the contrast ratio.
double Luminance(uint32_t color)
{
    // Linearises one 8-bit sRGB channel: values up to 0.04045 (about 10 of 255) scale straight,
    // higher ones follow the 2.4 power curve; 255 gives 1.0 and 0 gives 0.
    auto channel = [](uint32_t value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Red is read from the low byte, as Rgb packs it; the weights add up to 1, so black has
    // luminance 0 and white 1.
    return 0.2126 * channel(color & 0xFF) + 0.7152 * channel(color >> 8 & 0xFF) +
           0.0722 * channel(color >> 16 & 0xFF);
}

double ContrastRatio(uint32_t a, uint32_t b)
{
    double la = Luminance(a), lb = Luminance(b);
    // Puts the lighter colour on top, so the ratio is at least 1 whichever order the caller
    // passes.
    if (la < lb)
        std::swap(la, lb);
    // The 0.05 offsets keep the divisor above zero for black; black against white gives 1.05 /
    // 0.05 = 21, the largest ratio possible.
    return (la + 0.05) / (lb + 0.05);
}

// Every (text, background) pair the frame and buttons paint, text first.
struct PaintedPair {
    const char* name;
    uint32_t text;
    uint32_t back;
};
// Each entry indexes Palette::colors; besides the skin's own colour slots it uses the derived
// PaletteGlyphHot and PaletteButtonTextPressed, which only the palette has.
const PaintedPair Pairs[] = {
    {"caption text on caption", ColorCaptionText, ColorCaptionBack},
    {"inactive caption text on inactive caption", ColorCaptionTextInactive, ColorCaptionBackInactive},
    {"glyph on caption", ColorGlyph, ColorCaptionBack},
    {"inactive glyph on inactive caption", ColorGlyphInactive, ColorCaptionBackInactive},
    {"lit glyph on hover back", PaletteGlyphHot, ColorGlyphHoverBack},
    {"lit glyph on pressed back", PaletteGlyphHot, ColorGlyphPressedBack},
    {"close glyph on hover back", ColorCloseGlyphHot, ColorCloseHoverBack},
    {"close glyph on pressed back", ColorCloseGlyphHot, ColorClosePressedBack},
    {"button text on face", ColorButtonText, ColorButtonFace},
    {"button text on hover face", ColorButtonText, ColorButtonFaceHover},
    {"button text on pressed face", PaletteButtonTextPressed, ColorButtonFacePressed},
    {"default button text on face", ColorDefaultButtonText, ColorDefaultButtonFace},
    {"default button text on hover face", ColorDefaultButtonText, ColorDefaultButtonFaceHover},
    {"hint text on client background", ColorClientText, ColorClientBack},
};

struct Mode {
    const char* name;
    Palette palette;
};

// High contrast black is built from the light skin and white from the dark one; the second test
// case shows that under high contrast the skin makes no difference. The two plain modes are given
// HighContrastBlack, which the first test case shows they ignore.
std::vector<Mode> EveryMode()
{
    const Skin light = Parsed(BuiltInSkin), dark = Parsed(BuiltInDarkSkin);
    return {{"light", ChoosePalette(light, false, HighContrastBlack)},
            {"dark", ChoosePalette(dark, false, HighContrastBlack)},
            {"high contrast black", ChoosePalette(light, true, HighContrastBlack)},
            {"high contrast white", ChoosePalette(dark, true, HighContrastWhite)}};
}

} // namespace

TEST_CASE("without high contrast the skin paints in its own colours")
{
    // Both built-in skins against two schemes; with Distinct, any system colour that leaked into a
    // plain palette would stand out from the skin's values.
    for (const ByteArray* bytes : {&BuiltInSkin, &BuiltInDarkSkin}) {
        const Skin skin = Parsed(*bytes);
        for (const SystemColors& system : {HighContrastBlack, Distinct}) {
            const Palette palette = ChoosePalette(skin, false, system);
            // Only the first SkinColorCount entries mirror the skin; the derived entries after
            // them are checked one by one below.
            for (uint32_t i = 0; i < SkinColorCount; ++i) {
                CAPTURE(i);
                CHECK(palette.colors[i] == skin.colors[i]);
            }
            // A lit box keeps the glyph of an active caption; a pressed button its text.
            CHECK(palette.colors[PaletteGlyphHot] == skin.colors[ColorGlyph]);
            CHECK(palette.colors[PaletteButtonTextPressed] == skin.colors[ColorButtonText]);
            CHECK_FALSE(palette.focusAlwaysShown);
        }
    }
}

TEST_CASE("under high contrast every colour is one of the system's, whatever the skin")
{
    const Skin light = Parsed(BuiltInSkin), dark = Parsed(BuiltInDarkSkin);
    struct Scheme {
        const char* name;
        SystemColors colors;
    };
    const Scheme schemes[] = {
        {"black", HighContrastBlack}, {"white", HighContrastWhite}, {"distinct", Distinct}};
    for (const Scheme& scheme : schemes) {
        const std::string schemeName = scheme.name;
        CAPTURE(schemeName);
        const std::set<uint32_t> system = AllOf(scheme.colors);
        const Palette fromLight = ChoosePalette(light, true, scheme.colors);
        const Palette fromDark = ChoosePalette(dark, true, scheme.colors);
        // Covers PaletteColorCount entries, derived ones included, and requires the light and dark
        // skins to give the same colour at every index.
        for (uint32_t i = 0; i < PaletteColorCount; ++i) {
            CAPTURE(i);
            CHECK(system.count(fromLight.colors[i]) == 1);
            CHECK(fromLight.colors[i] == fromDark.colors[i]);
        }
        CHECK(fromLight.focusAlwaysShown);

        // The surfaces are the system's own: caption bars, window, buttons at rest.
        const SystemColors& s = scheme.colors;
        CHECK(fromLight.colors[ColorCaptionBack] == s.activeCaption);
        CHECK(fromLight.colors[ColorCaptionText] == s.captionText);
        CHECK(fromLight.colors[ColorCaptionBackInactive] == s.inactiveCaption);
        CHECK(fromLight.colors[ColorCaptionTextInactive] == s.inactiveCaptionText);
        CHECK(fromLight.colors[ColorClientBack] == s.window);
        CHECK(fromLight.colors[ColorClientText] == s.windowText);
        CHECK(fromLight.colors[ColorButtonFace] == s.buttonFace);
        CHECK(fromLight.colors[ColorButtonText] == s.buttonText);
        CHECK(fromLight.colors[ColorButtonTextDisabled] == s.grayText);
        CHECK(fromLight.colors[ColorButtonBorderFocus] == s.highlight);
    }
}

TEST_CASE("the focus cue follows the keyboard cues, and always shows under high contrast")
{
    const Skin light = Parsed(BuiltInSkin);
    const struct {
        bool highContrast;
        bool cuesHidden;
        bool shown;
    } cases[] = {{false, false, true}, {false, true, false}, {true, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        CAPTURE(c.highContrast);
        CAPTURE(c.cuesHidden);
        CHECK(FocusCueShown(ChoosePalette(light, c.highContrast, HighContrastBlack), c.cuesHidden) ==
              c.shown);
    }
}

TEST_CASE("a push button's look follows its state: disabled, pushed, default, hover, then the focus")
{
    // Every colour different, so that each one's use can be told apart.
    Palette palette = {};
    // Entry i gets red value i + 1, so a colour that ChooseButtonLook returns names the index it
    // came from.
    for (uint32_t i = 0; i < PaletteColorCount; ++i)
        palette.colors[i] = Rgb(i + 1, 0, 0);
    // Differs from palette only in focusAlwaysShown, so any change in the outcome comes from that
    // flag.
    Palette highContrast = palette;
    highContrast.focusAlwaysShown = true;

    struct Case {
        const char* name;
        ButtonStatus status; // disabled, pushed, default, hover, focused, cues hidden
        // Only a reference; both palettes are declared above the cases array and outlive it.
        const Palette& palette;
        uint32_t face, border, text;
        bool heavyBorder, focusCue;
    };
    // Read together, the cases give this precedence: disabled overrides everything, even focus
    // under high contrast; pushed takes the pressed face, the focus border and the pressed text
    // over default and hover; a default button's border is its own face colour until it has focus;
    // focus alone brings the heavy border, and the focus cue follows the hidden cues unless
    // focusAlwaysShown is set.
    const Case cases[] = {
        {"at rest",
         {false, false, false, false, false, false},
         palette,
         ColorButtonFace,
         ColorButtonBorder,
         ColorButtonText,
         false,
         false},
        {"hovered",
         {false, false, false, true, false, false},
         palette,
         ColorButtonFaceHover,
         ColorButtonBorderHover,
         ColorButtonText,
         false,
         false},
        {"pushed",
         {false, true, false, false, false, false},
         palette,
         ColorButtonFacePressed,
         ColorButtonBorderFocus,
         PaletteButtonTextPressed,
         false,
         false},
        {"pushed under the pointer",
         {false, true, false, true, false, false},
         palette,
         ColorButtonFacePressed,
         ColorButtonBorderFocus,
         PaletteButtonTextPressed,
         false,
         false},
        {"default",
         {false, false, true, false, false, false},
         palette,
         ColorDefaultButtonFace,
         ColorDefaultButtonFace,
         ColorDefaultButtonText,
         false,
         false},
        {"default, hovered",
         {false, false, true, true, false, false},
         palette,
         ColorDefaultButtonFaceHover,
         ColorDefaultButtonFace,
         ColorDefaultButtonText,
         false,
         false},
        {"default, pushed",
         {false, true, true, true, false, false},
         palette,
         ColorButtonFacePressed,
         ColorButtonBorderFocus,
         PaletteButtonTextPressed,
         false,
         false},
        {"focused",
         {false, false, false, false, true, false},
         palette,
         ColorButtonFace,
         ColorButtonBorderFocus,
         ColorButtonText,
         true,
         true},
        {"focused, cues hidden",
         {false, false, false, false, true, true},
         palette,
         ColorButtonFace,
         ColorButtonBorderFocus,
         ColorButtonText,
         true,
         false},
        {"focused, cues hidden, high contrast",
         {false, false, false, false, true, true},
         highContrast,
         ColorButtonFace,
         ColorButtonBorderFocus,
         ColorButtonText,
         true,
         true},
        {"focused default, hovered",
         {false, false, true, true, true, false},
         palette,
         ColorDefaultButtonFaceHover,
         ColorButtonBorderFocus,
         ColorDefaultButtonText,
         true,
         true},
        {"focused, pushed",
         {false, true, false, false, true, false},
         palette,
         ColorButtonFacePressed,
         ColorButtonBorderFocus,
         PaletteButtonTextPressed,
         true,
         true},
        {"disabled",
         {true, false, false, false, false, false},
         palette,
         ColorButtonFaceDisabled,
         ColorButtonBorder,
         ColorButtonTextDisabled,
         false,
         false},
        {"disabled, in every other state",
         {true, true, true, true, true, false},
         highContrast,
         ColorButtonFaceDisabled,
         ColorButtonBorder,
         ColorButtonTextDisabled,
         false,
         false},
    };
    // The expectations are indexes, so each check looks the index up in the case's palette; a
    // wrong choice yields a different red and fails.
    for (const Case& c : cases) {
        const std::string caseName = c.name;
        CAPTURE(caseName);
        const ButtonLook look = ChooseButtonLook(c.status, c.palette);
        CHECK(look.face == c.palette.colors[c.face]);
        CHECK(look.border == c.palette.colors[c.border]);
        CHECK(look.text == c.palette.colors[c.text]);
        CHECK(look.heavyBorder == c.heavyBorder);
        CHECK(look.focusCue == c.focusCue);
    }
}

TEST_CASE("under high contrast every text stands on the background its scheme made for it")
{
    // With ten different colours, each painted pair names the two colours
    // it was drawn from: it must be one of the scheme's text and background
    // pairs, either way round, never two colours the user did not put together.
    const SystemColors& s = Distinct;
    // A disabled text counts as designed only on the button face, the one background grayText is
    // paired with here.
    const std::set<std::pair<uint32_t, uint32_t>> designed = {
        {s.captionText, s.activeCaption}, {s.inactiveCaptionText, s.inactiveCaption},
        {s.windowText, s.window},         {s.buttonText, s.buttonFace},
        {s.grayText, s.buttonFace},
    };
    // Built from the light skin only; the second test case shows the dark skin gives the same
    // palette.
    const Palette palette = ChoosePalette(Parsed(BuiltInSkin), true, s);
    for (const PaintedPair& pair : Pairs) {
        const std::string pairName = pair.name;
        CAPTURE(pairName);
        const uint32_t text = palette.colors[pair.text], back = palette.colors[pair.back];
        // Either order is accepted, so a pair painted with text and background swapped still
        // stands on colours the scheme put together.
        CHECK((designed.count({text, back}) == 1 || designed.count({back, text}) == 1));
    }
}

TEST_CASE("in every mode hovered, pressed and active texts read at 4.5:1 or more against their background")
{
    // Collects every ratio of every mode, and MESSAGE prints it even when all checks pass, so the
    // numbers can be read in any run.
    std::string table = "contrast ratios (WCAG 2):\n";
    for (const Mode& mode : EveryMode()) {
        for (const PaintedPair& pair : Pairs) {
            const std::string modeName = mode.name;
            CAPTURE(modeName);
            const std::string pairName = pair.name;
            CAPTURE(pairName);
            const uint32_t text = mode.palette.colors[pair.text], back = mode.palette.colors[pair.back];
            const double ratio = ContrastRatio(text, back);
            // The light skin is the one the program always wore, and keeps its
            // soft grey inactive caption; its hovered, pressed and active texts,
            // and every text of the other modes, must read.
            const bool lightResting =
                std::string(mode.name) == "light" && pair.back == ColorCaptionBackInactive;
            if (!lightResting)
                CHECK(ratio >= 4.5);
            // Each line is about 100 characters at these field widths; snprintf would cut a longer
            // one short rather than overrun the buffer.
            char line[160];
            // Swaps the low and high bytes to print the colour as #RRGGBB: the COLORREF 0x0000FF,
            // pure red, prints as #FF0000.
            std::snprintf(line, sizeof line, "  %-20s %-44s #%06X on #%06X %5.2f\n", mode.name, pair.name,
                          Rgb(text >> 16 & 0xFF, text >> 8 & 0xFF, text & 0xFF),
                          Rgb(back >> 16 & 0xFF, back >> 8 & 0xFF, back & 0xFF), ratio);
            table += line;
        }
    }
    MESSAGE(table);
}

TEST_CASE("the contrast ratio follows the WCAG formula")
{
    CHECK(ContrastRatio(Rgb(0, 0, 0), Rgb(255, 255, 255)) == doctest::Approx(21.0));
    CHECK(ContrastRatio(Rgb(255, 255, 255), Rgb(0, 0, 0)) == doctest::Approx(21.0));
    // Grey 119 linearises to about 0.1845, giving 1.05 / 0.2345 ≈ 4.48, just under the 4.5 the
    // mode test asks for; the 1% epsilon allows for rounding.
    CHECK(ContrastRatio(Rgb(119, 119, 119), Rgb(255, 255, 255)) == doctest::Approx(4.48).epsilon(0.01));
    // Identical colours give (L + 0.05) / (L + 0.05) = 1, the lowest ratio.
    CHECK(ContrastRatio(Rgb(12, 34, 56), Rgb(12, 34, 56)) == doctest::Approx(1.0));
}
