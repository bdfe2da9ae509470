// The active skin and the fonts made from it, shared by every dressed window.
#pragma once

#include <windows.h>

#include "velmor/Palette.h"
#include "velmor/SkinFormat.h"

namespace velmor {

struct Theme {
    Skin skin;
    HFONT captionFont;
    HFONT buttonFont;
};

// Zero until a skin is attached.
const Theme& CurrentTheme();

// Makes next the active theme and returns the one it replaces; the caller
// deletes the returned fonts once nothing paints with them any more.
// Callers serialise replacements.
Theme ReplaceTheme(const Theme& next);

void DeleteThemeFonts(const Theme& theme);

// What every dressed part is painted in: the active skin's colours, or the
// system's while high contrast is on. Zero until RefreshPalette runs.
const Palette& CurrentPalette();

// Reads the system's high contrast state and colours and chooses the palette
// for the active skin anew; from any thread.
void RefreshPalette();

} // namespace velmor
