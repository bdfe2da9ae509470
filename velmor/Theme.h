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
    // Made as windows of other DPIs are painted; deleted with the theme.
    ScaledThemeFonts scaled[ScaledThemeFontSlots];
};

struct ThemeFonts {
    HFONT captionFont;
    HFONT buttonFont;
};

// Zero until a skin is attached.
const Theme& CurrentTheme();

// Makes next the active theme and returns the one it replaces; the caller
// deletes the returned fonts once nothing paints with them any more.
// Callers serialise replacements.
Theme ReplaceTheme(const Theme& next);

// Deletes the theme's fonts, those made for other DPIs too.
void DeleteThemeFonts(const Theme& theme);

// What every dressed part is painted in: the active skin's colours, or the
// system's while high contrast is on. Zero until RefreshPalette runs.
const Palette& CurrentPalette();

// Reads the system's high contrast state and colours and chooses the palette
// for the active skin anew; from any thread.
void RefreshPalette();

// The active theme's fonts at dpi, made on first use and kept with the theme.
// Owned by the theme. Once every slot holds another DPI the 96-DPI fonts serve.
ThemeFonts ThemeFontsForDpi(uint32_t dpi);

} // namespace velmor
