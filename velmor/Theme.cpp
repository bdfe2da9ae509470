#include "velmor/Theme.h"

#include "velmor/Drawing.h"
#include "velmor/SkinScaling.h"

namespace velmor {

namespace {

// Plain data, zero at load: the library has no C runtime to construct it.
Theme active;

// Guards the scaled fonts of the active theme, which painting of any dressed
// thread adds to, against each other and against replacement. A zero SRW
// lock is a ready one.
SRWLOCK fontsLock = SRWLOCK_INIT;

class FontsLocked final {
public:
    FontsLocked() { AcquireSRWLockExclusive(&fontsLock); }
    ~FontsLocked() { ReleaseSRWLockExclusive(&fontsLock); }
    FontsLocked(const FontsLocked&) = delete;
    FontsLocked& operator=(const FontsLocked&) = delete;
};

} // namespace

const Theme& CurrentTheme() { return active; }

Theme ReplaceTheme(const Theme& next)
{
    FontsLocked locked;
    Theme previous = active;
    active = next;
    return previous;
}

ThemeFonts ThemeFontsForDpi(uint32_t dpi)
{
    FontsLocked locked;
    const ThemeFonts unscaled = {active.captionFont, active.buttonFont};
    if (dpi == 0 || dpi == SkinDpi || !unscaled.captionFont)
        return unscaled;
    for (const ScaledThemeFonts& slot : active.scaled)
        if (slot.dpi == dpi)
            return {slot.captionFont, slot.buttonFont};
    for (ScaledThemeFonts& slot : active.scaled) {
        if (slot.dpi != 0)
            continue;
        const Skin scaled = ScaleSkinMetrics(active.skin, dpi);
        GdiFont caption(CreateSkinFont(scaled.fonts[FontCaption]));
        GdiFont button(CreateSkinFont(scaled.fonts[FontButton]));
        if (!caption || !button)
            return unscaled;
        slot = {dpi, caption.release(), button.release()};
        return {slot.captionFont, slot.buttonFont};
    }
    return unscaled;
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

} // namespace velmor
