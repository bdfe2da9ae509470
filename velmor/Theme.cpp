#include "velmor/Theme.h"

namespace velmor {

namespace {

// Plain data, zero at load: the library has no C runtime to construct it.
Theme active;
Palette painted;

bool HighContrastOn()
{
    HIGHCONTRASTA highContrast = {sizeof highContrast, 0, nullptr};
    return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof highContrast, &highContrast, 0) &&
           (highContrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

SystemColors ReadSystemColors()
{
    return {GetSysColor(COLOR_ACTIVECAPTION),   GetSysColor(COLOR_CAPTIONTEXT),
            GetSysColor(COLOR_INACTIVECAPTION), GetSysColor(COLOR_INACTIVECAPTIONTEXT),
            GetSysColor(COLOR_WINDOW),          GetSysColor(COLOR_WINDOWTEXT),
            GetSysColor(COLOR_BTNFACE),         GetSysColor(COLOR_BTNTEXT),
            GetSysColor(COLOR_HIGHLIGHT),       GetSysColor(COLOR_GRAYTEXT)};
}

} // namespace

const Theme& CurrentTheme() { return active; }

Theme ReplaceTheme(const Theme& next)
{
    Theme previous = active;
    active = next;
    return previous;
}

void DeleteThemeFonts(const Theme& theme)
{
    if (theme.captionFont)
        DeleteObject(theme.captionFont);
    if (theme.buttonFont)
        DeleteObject(theme.buttonFont);
}

const Palette& CurrentPalette() { return painted; }

void RefreshPalette() { painted = ChoosePalette(active.skin, HighContrastOn(), ReadSystemColors()); }

} // namespace velmor
