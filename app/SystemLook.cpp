/*
 * Turns the user's app mode and the high contrast state, together with an optional size and
 * opacity, into the skin, opacity and shadow for the main window.
 */
#include "app/SystemLook.h"

#include <windows.h>

#include "common/HighContrast.h"
#include "common/Owner.h"
#include "resources/skin/SkinData.h"

namespace {

// Missing, unreadable or any value but 0: light, as before apps had a mode.
bool AppsUseDarkMode()
{
    RegistryKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                      0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, value = 1, length = sizeof value;
    if (RegQueryValueExA(key.get(), "AppsUseLightTheme", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &length) != ERROR_SUCCESS)
        return false;
    // Only a REG_DWORD that is exactly four bytes long and holds 0 counts as dark; any other type
    // or length is read as light.
    return type == REG_DWORD && length == sizeof value && value == 0;
}

} // namespace

SystemLook ReadSystemLook() { return {AppsUseDarkMode(), HighContrastOn()}; }

Appearance ChooseAppearance(const SystemLook& look, std::optional<int32_t> size,
                            std::optional<int32_t> opacity)
{
    const ByteArray* skin = look.dark ? &BuiltInDarkSkin : &BuiltInSkin;
    if (look.highContrast)
        return {skin, 255, 0};
    return {skin, static_cast<uint32_t>(opacity.value_or(240)), size.value_or(7)};
}
