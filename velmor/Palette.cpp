/*
 * Builds the colours the dressed parts paint with, then derives a push button's look from them.
 * ChoosePalette either copies the skin's colours and fills the two palette-only slots from skin
 * colours, or, under high contrast, takes every slot from the system's scheme through
 * ChooseSystemColors. ChooseButtonLook reads only that palette and a ButtonStatus; it never sees
 * the skin or the system directly. FocusCueShown is shared by both paths through the palette's
 * focusAlwaysShown flag.
 */
#include "velmor/Palette.h"

namespace velmor {

namespace {

// Under high contrast a lit or pressed part swaps its text and background
// colours: the pair the user's scheme made readable stays readable inverted,
// which no third colour of the scheme can promise.
void ChooseSystemColors(const SystemColors& system, uint32_t* c)
{
    c[ColorCaptionBack] = system.activeCaption;
    c[ColorCaptionBackInactive] = system.inactiveCaption;
    c[ColorCaptionText] = system.captionText;
    c[ColorCaptionTextInactive] = system.inactiveCaptionText;
    // The active frame takes the selection colour so it stands out from the inactive frame, which
    // takes the plain text colour.
    c[ColorFrame] = system.highlight;
    c[ColorFrameInactive] = system.windowText;
    c[ColorClientBack] = system.window;
    c[ColorClientText] = system.windowText;

    c[ColorGlyph] = system.captionText;
    c[ColorGlyphInactive] = system.inactiveCaptionText;
    // A lit or pressed box gets the caption text as its background and the caption background as
    // its glyph, so the pair the caption already shows stays readable, only inverted.
    c[ColorGlyphHoverBack] = system.captionText;
    c[ColorGlyphPressedBack] = system.captionText;
    c[ColorCloseHoverBack] = system.captionText;
    c[ColorClosePressedBack] = system.captionText;
    c[ColorCloseGlyphHot] = system.activeCaption;
    c[PaletteGlyphHot] = system.activeCaption;

    c[ColorButtonFace] = system.buttonFace;
    c[ColorButtonFaceHover] = system.buttonFace;
    // Pressed inverts the button's pair: face from buttonText and, in the PaletteButtonTextPressed
    // slot below, text from buttonFace.
    c[ColorButtonFacePressed] = system.buttonText;
    c[ColorButtonFaceDisabled] = system.buttonFace;
    c[ColorButtonBorder] = system.buttonText;
    c[ColorButtonBorderHover] = system.highlight;
    c[ColorButtonBorderFocus] = system.highlight;
    c[ColorButtonText] = system.buttonText;
    c[ColorButtonTextDisabled] = system.grayText;
    c[PaletteButtonTextPressed] = system.buttonFace;
    // The default button stands out inverted, lit or not.
    c[ColorDefaultButtonFace] = system.buttonText;
    c[ColorDefaultButtonFaceHover] = system.buttonText;
    c[ColorDefaultButtonText] = system.buttonFace;
}

} // namespace

Palette ChoosePalette(const Skin& skin, bool highContrast, const SystemColors& system)
{
    // Zeroing leaves focusAlwaysShown false and every slot defined before either branch fills it.
    Palette palette = {};
    palette.focusAlwaysShown = highContrast;
    if (highContrast) {
        ChooseSystemColors(system, palette.colors);
        return palette;
    }
    // Only the skin's own indices are copied. The two palette-only slots repeat skin colours, so
    // outside high contrast a lit glyph and a pressed button's text keep their usual colour.
    for (uint32_t i = 0; i < SkinColorCount; ++i)
        palette.colors[i] = skin.colors[i];
    palette.colors[PaletteGlyphHot] = skin.colors[ColorGlyph];
    palette.colors[PaletteButtonTextPressed] = skin.colors[ColorButtonText];
    return palette;
}

bool FocusCueShown(const Palette& palette, bool keyboardCuesHidden)
{
    // For example, with cues hidden and no high contrast this is false; under high contrast it is
    // true whatever the cues say.
    return palette.focusAlwaysShown || !keyboardCuesHidden;
}

ButtonLook ChooseButtonLook(const ButtonStatus& status, const Palette& palette)
{
    const uint32_t* colors = palette.colors;
    ButtonLook look = {colors[ColorButtonFace], colors[ColorButtonBorder], colors[ColorButtonText], false,
                       false};
    // Disabled returns before the focus step, so a disabled button never gets the heavy border or
    // the cue, and its border stays ColorButtonBorder.
    if (status.disabled) {
        look.face = colors[ColorButtonFaceDisabled];
        look.text = colors[ColorButtonTextDisabled];
        return look;
    }
    // Pushed wins over default, and default over hover, so a pressed default button uses the
    // pressed colours.
    if (status.pushed) {
        look.face = colors[ColorButtonFacePressed];
        look.border = colors[ColorButtonBorderFocus];
        look.text = colors[PaletteButtonTextPressed];
    } else if (status.isDefault) {
        look.face = colors[status.hover ? ColorDefaultButtonFaceHover : ColorDefaultButtonFace];
        // The default button's border is its face colour, so the border merges with the face.
        look.border = colors[ColorDefaultButtonFace];
        look.text = colors[ColorDefaultButtonText];
    } else if (status.hover) {
        look.face = colors[ColorButtonFaceHover];
        look.border = colors[ColorButtonBorderHover];
    }
    // Focus replaces whatever border was chosen above but keeps the face. For example, a focused
    // hover button has the hover face with the focus border, one pixel heavier.
    if (status.focused) {
        look.border = colors[ColorButtonBorderFocus];
        look.heavyBorder = true;
        look.focusCue = FocusCueShown(palette, status.keyboardCuesHidden);
    }
    return look;
}

} // namespace velmor
