#include "velmor/Theme.h"

#include "common/Dpi.h"
#include "common/HighContrast.h"
#include "velmor/Drawing.h"
#include "velmor/SkinScaling.h"

namespace velmor {

namespace {

// Plain data, zero at load: the library has no C runtime to construct it.
Theme active;
Palette painted;

SystemColors ReadSystemColors()
{
    return {GetSysColor(COLOR_ACTIVECAPTION),   GetSysColor(COLOR_CAPTIONTEXT),
            GetSysColor(COLOR_INACTIVECAPTION), GetSysColor(COLOR_INACTIVECAPTIONTEXT),
            GetSysColor(COLOR_WINDOW),          GetSysColor(COLOR_WINDOWTEXT),
            GetSysColor(COLOR_BTNFACE),         GetSysColor(COLOR_BTNTEXT),
            GetSysColor(COLOR_HIGHLIGHT),       GetSysColor(COLOR_GRAYTEXT)};
}

// Guards the active theme and the palette chosen from it: replacement, the
// scaled fonts that painting on any dressed thread adds, and the palette that
// whichever thread learns first of a change in the system's colours chooses
// anew. A zero SRW lock is a ready one.
SRWLOCK themeLock = SRWLOCK_INIT;

class ThemeLocked final {
public:
    ThemeLocked() { AcquireSRWLockExclusive(&themeLock); }
    ~ThemeLocked() { ReleaseSRWLockExclusive(&themeLock); }
    ThemeLocked(const ThemeLocked&) = delete;
    ThemeLocked& operator=(const ThemeLocked&) = delete;
};

// The active theme's fonts at dpi, made from scaled (its skin at dpi) in a
// free slot on first use; null when every slot holds another DPI or the
// fonts cannot be made. Under the lock.
const ScaledThemeFonts* ScaledFonts(uint32_t dpi, const Skin& scaled)
{
    for (const ScaledThemeFonts& slot : active.scaled)
        if (slot.dpi == dpi)
            return &slot;
    for (ScaledThemeFonts& slot : active.scaled) {
        if (slot.dpi != 0)
            continue;
        GdiFont caption(CreateSkinFont(scaled.fonts[FontCaption]));
        GdiFont button(CreateSkinFont(scaled.fonts[FontButton]));
        if (!caption || !button)
            return nullptr;
        slot = {dpi, caption.release(), button.release()};
        return &slot;
    }
    return nullptr;
}

} // namespace

Theme ReplaceTheme(const Theme& next)
{
    ThemeLocked locked;
    Theme previous = active;
    active = next;
    return previous;
}

ScaledTheme ThemeForDpi(uint32_t dpi)
{
    ThemeLocked locked;
    ScaledTheme theme = {ScaleSkinMetrics(active.skin, dpi), active.captionFont, active.buttonFont, painted};
    if (dpi == 0 || dpi == kDefaultDpi || !active.captionFont)
        return theme;
    if (const ScaledThemeFonts* fonts = ScaledFonts(dpi, theme.skin)) {
        theme.captionFont = fonts->captionFont;
        theme.buttonFont = fonts->buttonFont;
    }
    return theme;
}

void DeleteThemeFonts(const Theme& theme)
{
    if (theme.captionFont)
        DeleteObject(theme.captionFont);
    if (theme.buttonFont)
        DeleteObject(theme.buttonFont);
    for (const ScaledThemeFonts& slot : theme.scaled) {
        if (slot.captionFont)
            DeleteObject(slot.captionFont);
        if (slot.buttonFont)
            DeleteObject(slot.buttonFont);
    }
}

void RefreshPalette()
{
    ThemeLocked locked;
    painted = ChoosePalette(active.skin, HighContrastOn(), ReadSystemColors());
}

} // namespace velmor
