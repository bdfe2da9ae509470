#include "velmor/Theme.h"

namespace velmor {

namespace {

// Plain data, zero at load: the library has no C runtime to construct it.
Theme active;
Palette painted;
// Serialises the writers: a palette is chosen from the skin of the moment,
// by whichever thread learns first that the system's colours changed.
SRWLOCK writing = SRWLOCK_INIT;

class Writing final {
public:
    Writing() { AcquireSRWLockExclusive(&writing); }
    ~Writing() { ReleaseSRWLockExclusive(&writing); }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;
};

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
    Writing locked;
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

void RefreshPalette()
{
    Writing locked;
    painted = ChoosePalette(active.skin, HighContrastOn(), ReadSystemColors());
}

} // namespace velmor
