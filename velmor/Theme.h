// The active skin and the fonts made from it, shared by every dressed window.
#pragma once

#include <windows.h>

#include "velmor/Palette.h"
#include "velmor/SkinFormat.h"

namespace velmor {

// The skin's fonts made for one DPI other than 96.
struct ScaledThemeFonts {
    uint32_t dpi; // 0: slot free
    HFONT captionFont;
    HFONT buttonFont;
};
const int ScaledThemeFontSlots = 8;

struct Theme {
    Skin skin;
    HFONT captionFont; // for 96 DPI, as are all lengths of skin
    HFONT buttonFont;
    // Made as windows of other DPIs ask for the theme; deleted with it.
    ScaledThemeFonts scaled[ScaledThemeFontSlots];
};

// Everything a dressed part is painted and measured with at one DPI, copied
// out together so that a replacement or a new palette cannot change it half
// way through. The fonts stay the theme's: valid until it is replaced.
struct ScaledTheme {
    Skin skin; // lengths and font heights at the DPI
    HFONT captionFont;
    HFONT buttonFont;
    // The active skin's colours, or the system's while high contrast is on.
    Palette palette;
};

// The active theme at dpi (0 counts as 96): its fonts for dpi are made on
// first use and kept with the theme; once every slot holds another DPI the
// 96-DPI fonts serve. All zero until a skin is attached, the palette until
// RefreshPalette runs.
ScaledTheme ThemeForDpi(uint32_t dpi);

// Makes next the active theme and returns the one it replaces; the caller
// deletes the returned fonts once nothing paints with them any more.
// Callers serialise replacements.
Theme ReplaceTheme(const Theme& next);

// Deletes the theme's fonts, those made for other DPIs too.
void DeleteThemeFonts(const Theme& theme);

// Reads the system's high contrast state and colours and chooses the palette
// for the active skin anew; from any thread.
void RefreshPalette();

} // namespace velmor
