// What the user asked of every program's look, and how the main window is
// dressed for it.
#pragma once

#include <cstdint>
#include <optional>

#include "common/ByteArray.h"

struct SystemLook {
    bool dark;         // the user's apps are set to dark
    bool highContrast; // the system's high contrast is on
};

// Reads the app mode from the user's registry and the high contrast state
// from the system, afresh at every call.
SystemLook ReadSystemLook();

struct Appearance {
    const ByteArray* skin; // one of the built-in skins
    uint32_t opacity;      // 0..255
    int32_t shadowSize;    // below 1: no shadow
};

// The dress for look: the dark or the light built-in skin; under high contrast
// fully opaque and without a shadow, since the skin then paints in the
// system's colours and nothing may blur them. Absent, opacity is 240 and the
// shadow's size 7.
Appearance ChooseAppearance(const SystemLook& look, std::optional<int32_t> size,
                            std::optional<int32_t> opacity);
