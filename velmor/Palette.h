// The colours the dressed parts are painted in: the skin's own or, while the
// system's high contrast is on, the system's. Plain numbers, no windows, so
// that the choice is tested over tables of schemes.
#pragma once

#include <stdint.h>

#include "velmor/SkinFormat.h"

namespace velmor {

// A palette holds every skin colour under its SkinColor index, then these,
// which a skin does not name: it paints them in one of its other colours.
enum PaletteColor : uint32_t {
    PaletteGlyphHot = SkinColorCount, // a minimise or maximise glyph in a lit box
    PaletteButtonTextPressed,         // a push button's text while it is pressed
    PaletteColorCount
};

struct Palette {
    uint32_t colors[PaletteColorCount]; // COLORREF 0x00BBGGRR
    bool focusAlwaysShown;              // draw the focus cue whatever the keyboard cues say
};

// The system colours a high contrast palette is made of, as GetSysColor gives them.
struct SystemColors {
    uint32_t activeCaption;       // COLOR_ACTIVECAPTION
    uint32_t captionText;         // COLOR_CAPTIONTEXT
    uint32_t inactiveCaption;     // COLOR_INACTIVECAPTION
    uint32_t inactiveCaptionText; // COLOR_INACTIVECAPTIONTEXT
    uint32_t window;              // COLOR_WINDOW
    uint32_t windowText;          // COLOR_WINDOWTEXT
    uint32_t buttonFace;          // COLOR_BTNFACE
    uint32_t buttonText;          // COLOR_BTNTEXT
    uint32_t highlight;           // COLOR_HIGHLIGHT
    uint32_t grayText;            // COLOR_GRAYTEXT
};

// The skin's colours when highContrast is off; otherwise every colour is one
// of system's, each text paired with the background the scheme made for it.
Palette ChoosePalette(const Skin& skin, bool highContrast, const SystemColors& system);

// Whether a focused push button shows its focus cue: as the system's keyboard
// cues say (hidden until the keyboard is used, where the system hides them),
// and always where the palette asks for it (high contrast).
bool FocusCueShown(const Palette& palette, bool keyboardCuesHidden);

// A push button's state, as the control and the system report it.
struct ButtonStatus {
    bool disabled;
    bool pushed; // held down, by the mouse or the keyboard
    bool isDefault;
    bool hover;
    bool focused;
    bool keyboardCuesHidden;
};

// How a push button is painted in a state.
struct ButtonLook {
    uint32_t face; // COLORREF, as the palette's
    uint32_t border;
    uint32_t text;    // the focus cue's colour too
    bool heavyBorder; // the keyboard focus: a border one pixel heavier
    bool focusCue;    // the dotted ring inside the border
};

// Disabled, pushed, default and hover looks, the first that applies; the
// focus, unless disabled, adds its border colour and weight and, where
// FocusCueShown says so, the cue.
ButtonLook ChooseButtonLook(const ButtonStatus& status, const Palette& palette);

} // namespace velmor
