#include "velmor/Theme.h"

namespace velmor {

namespace {

// Plain data, zero at load: the library has no C runtime to construct it.
Theme active;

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

} // namespace velmor
